#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Makes N RAW frames (empty .NEF files: a rating save never reads them) with
sidecars: the first half in this program's own layout, the second half as
other software writes them (attribute marks, keywords, develop settings, a
history), so the in-place rewrite is measured too.
usage: make_sidecars.py <folder> [frames]"""
import os
import sys

folder = sys.argv[1]
count = int(sys.argv[2]) if len(sys.argv) > 2 else 1000
os.makedirs(folder, exist_ok=True)

OURS = ('<?xpacket begin="\ufeff" id="W5M0MpCehiHzreSzNTczkc9d"?>\n'
        '<x:xmpmeta xmlns="adobe:ns:meta/" x:xmptk="Adobe XMP Core 5.6-c140" xmlns:x="adobe:ns:meta/">\n'
        '  <rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#">\n'
        '    <rdf:Description xmlns:xmp="http://ns.adobe.com/xap/1.0/" rdf:about="">\n'
        '      <xmp:Rating>2</xmp:Rating>\n'
        '      <xmp:Label>Red</xmp:Label>\n'
        '    </rdf:Description>\n'
        '  </rdf:RDF>\n'
        '</x:xmpmeta>\n'
        '<?xpacket end="w"?>')

FOREIGN = ('<?xpacket begin="\ufeff" id="W5M0MpCehiHzreSzNTczkc9d"?>\n'
           '<x:xmpmeta xmlns:x="adobe:ns:meta/" x:xmptk="XMP Core 4.4.0-Exiv2">\n'
           ' <rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#">\n'
           '  <rdf:Description rdf:about=""\n'
           '    xmlns:xmp="http://ns.adobe.com/xap/1.0/"\n'
           '    xmlns:dc="http://purl.org/dc/elements/1.1/"\n'
           '    xmlns:crs="http://ns.adobe.com/camera-raw-settings/1.0/"\n'
           '    xmlns:xmpMM="http://ns.adobe.com/xap/1.0/mm/"\n'
           '    xmp:Rating="3"\n'
           '    xmp:Label="Green"\n'
           '    xmp:CreatorTool="Other 1.0"\n'
           '    crs:Version="15.0"\n'
           '    crs:Exposure2012="+0.50"\n'
           '    crs:Contrast2012="+12">\n'
           '   <dc:subject>\n'
           '    <rdf:Bag>\n'
           + ''.join(f'     <rdf:li>keyword {k}</rdf:li>\n' for k in range(8)) +
           '    </rdf:Bag>\n'
           '   </dc:subject>\n'
           '   <xmpMM:History>\n'
           '    <rdf:Seq>\n'
           + ''.join(f'     <rdf:li xmpMM:action="saved" xmpMM:when="2024-05-0{k + 1}T10:00:00"/>\n' for k in range(5)) +
           '    </rdf:Seq>\n'
           '   </xmpMM:History>\n'
           '  </rdf:Description>\n'
           ' </rdf:RDF>\n'
           '</x:xmpmeta>\n'
           '<?xpacket end="w"?>')

for i in range(count):
    stem = os.path.join(folder, f'IMG_{i:05d}')
    open(stem + '.NEF', 'wb').close()
    with open(stem + '.xmp', 'w', encoding='utf-8') as f:
        f.write(OURS if i < count // 2 else FOREIGN)
