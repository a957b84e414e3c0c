// SPDX-License-Identifier: GPL-3.0-or-later
// How the toolbar gives way in a narrow window. Steps, in order: the
// breadcrumb folds its parent folder into "…" (the open folder stays), then
// the viewer's switches fold into one button with a list, then the filter
// button shrinks and cuts its summary (the full text is its title), then the
// open folder's name is cut (not below MIN_FOLDER_PX). The file name comes
// last and the frame count is never cut.
export const FIT_LEVELS = [
  { tailCount: 2, compactFilter: false },
  { tailCount: 1, compactFilter: false },
  { tailCount: 1, compactFilter: false, compactViewTools: true },
  { tailCount: 1, compactFilter: true, compactViewTools: true },
]

// Below this a cut file name no longer reads as one.
export const READABLE_NAME_PX = 120
export const MIN_FOLDER_PX = 48

// Whether the file area needs the next step, from what it measures: its
// overflow in px and the file name's shown and full widths.
export function isCramped({ areaOverflow, nameShown, nameFull }) {
  if (areaOverflow > 0.5) return true
  return nameShown + 0.5 < Math.min(nameFull, READABLE_NAME_PX)
}
