// The page's record of one frame, made from the backend's ImageFile.
export function toPageImage(file) {
  return {
    name: file.Name,
    url: file.Path,
    rating: file.Rating,
    label: file.Label || '',
    hasCompanion: !!file.HasCompanion,
  }
}
