#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Makes the benchmark folder: N JPEG frames of about 70 KB with a camera's
Exif block; half have a short-form sidecar, a quarter carry XMP in the JPEG,
a quarter have neither.  usage: make_folder.py <folder> [frames]"""
import os
import random
import subprocess
import sys

folder = sys.argv[1]
count = int(sys.argv[2]) if len(sys.argv) > 2 else 10000
os.makedirs(folder, exist_ok=True)
here = os.path.dirname(os.path.abspath(__file__))
corpus = next((c for c in (os.path.join(here, '..', '..', '..', 'shared', 'corpus', 'exif-samples', 'jpg', 'Canon_40D.jpg'),
                            '/work/shared/corpus/exif-samples/jpg/Canon_40D.jpg') if os.path.exists(c)), '')

# One noisy picture, big enough that a 64 KiB read is a full one.
template = os.path.join(folder, '.template.jpg')
subprocess.run(['convert', '-size', '420x260', 'xc:gray', '+noise', 'Random', '-quality', '85', template], check=True)
image = open(template, 'rb').read()
os.remove(template)


def segments(data):
    """(marker, whole segment bytes) up to the start of scan, and the rest."""
    pos, out = 2, []
    while True:
        marker = data[pos + 1]
        if marker == 0xDA:
            return out, data[pos:]
        length = int.from_bytes(data[pos + 2:pos + 4], 'big')
        out.append((marker, data[pos:pos + 2 + length]))
        pos += 2 + length


exif = b''
if os.path.exists(corpus):
    segs, _ = segments(open(corpus, 'rb').read())
    exif = b''.join(s for m, s in segs if m == 0xE1 and s[4:10] == b'Exif\x00\x00')
head, scan = segments(image)
tables = b''.join(s for m, s in head if m != 0xE0)
jfif = b''.join(s for m, s in head if m == 0xE0)

labels = ['', 'Red', 'Yellow', 'Green', 'Blue', 'Purple']


def packet(rating, label):
    # A packet as photo software embeds it: attributes, other properties, padding.
    attrs = f' xmp:Rating="{rating}"' + (f' xmp:Label="{label}"' if label else '')
    body = ('<?xpacket begin="\ufeff" id="W5M0MpCehiHzreSzNTczkc9d"?>\n'
            '<x:xmpmeta xmlns:x="adobe:ns:meta/" x:xmptk="Adobe XMP Core 5.6-c140">\n'
            ' <rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#">\n'
            '  <rdf:Description rdf:about=""\n'
            '    xmlns:xmp="http://ns.adobe.com/xap/1.0/"\n'
            '    xmlns:dc="http://purl.org/dc/elements/1.1/"\n'
            '    xmlns:photoshop="http://ns.adobe.com/photoshop/1.0/"\n'
            '   xmp:CreatorTool="Camera Firmware 1.0"\n'
            '   xmp:CreateDate="2024-05-01T10:00:00"\n'
            f'   photoshop:DateCreated="2024-05-01T10:00:00"{attrs}>\n'
            '   <dc:subject><rdf:Bag><rdf:li>holiday</rdf:li><rdf:li>beach</rdf:li></rdf:Bag></dc:subject>\n'
            '  </rdf:Description>\n </rdf:RDF>\n</x:xmpmeta>\n' + ' ' * 2048 + '\n<?xpacket end="w"?>')
    payload = b'http://ns.adobe.com/xap/1.0/\x00' + body.encode()
    return b'\xff\xe1' + (len(payload) + 2).to_bytes(2, 'big') + payload


def sidecar(rating, label):
    lines = ['<?xpacket begin="\ufeff" id="W5M0MpCehiHzreSzNTczkc9d"?>',
             '<x:xmpmeta xmlns="adobe:ns:meta/" x:xmptk="Adobe XMP Core 5.6-c140" xmlns:x="adobe:ns:meta/">',
             '  <rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#">',
             '    <rdf:Description xmlns:xmp="http://ns.adobe.com/xap/1.0/" rdf:about="">',
             f'      <xmp:Rating>{rating}</xmp:Rating>']
    if label:
        lines.append(f'      <xmp:Label>{label}</xmp:Label>')
    lines += ['    </rdf:Description>', '  </rdf:RDF>', '</x:xmpmeta>', '<?xpacket end="w"?>']
    return '\n'.join(lines).encode()


rnd = random.Random(42)
plain = b'\xff\xd8' + jfif + exif + tables + scan
for i in range(count):
    name = f'IMG_{i:05d}'
    rating, label = rnd.randint(-1, 5), rnd.choice(labels)
    kind = i % 4
    data = plain
    if kind == 2:
        data = b'\xff\xd8' + jfif + exif + packet(rating, label) + tables + scan
    with open(os.path.join(folder, name + '.JPG'), 'wb') as f:
        f.write(data)
    if kind < 2:
        with open(os.path.join(folder, name + '.xmp'), 'wb') as f:
            f.write(sidecar(rating, label))
print(f'{count} frames, {len(plain)} bytes a plain frame, Exif block {len(exif)} bytes')
