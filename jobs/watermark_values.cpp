/*
 * Moves the watermark dialog's values between a job record and TItemEffects. Loading clamps each
 * slider to its range and zeroes the pixel positions, the button helpers change parts in place,
 * and storing copies everything back with the pixel positions the preview last rendered.
 */
#include "jobs/watermark_values.h"

#include <algorithm>

#include "jobs/job_record.h"

namespace kestrel::jobs {

TItemEffects WatermarkValuesOf(const TlvFilesRecord& record) {
  TItemEffects v = ItemEffectsOf(record);
  v.TextX = v.TextY = v.ImageX = v.ImageY = 0;
  v.TextHoriz = std::clamp(v.TextHoriz, 0, kPositionMax);
  v.TextVert = std::clamp(v.TextVert, 0, kPositionMax);
  v.ImageHoriz = std::clamp(v.ImageHoriz, 0, kPositionMax);
  v.ImageVert = std::clamp(v.ImageVert, 0, kPositionMax);
  v.ImageAlpha = std::clamp(v.ImageAlpha, 0, kAlphaMax);
  v.TransparentStyle = v.TransparentStyle == 1 ? 1 : 2;
  v.Brightness = std::clamp(v.Brightness, kBrightnessMin, kBrightnessMax);
  v.Contrast = std::clamp(v.Contrast, kContrastMin, kContrastMax);
  v.Saturation = std::clamp(v.Saturation, kSaturationMin, kSaturationMax);
  v.Exposure = std::clamp(v.Exposure, kExposureMin, kExposureMax);
  return v;
}

void ResetColorEffects(TItemEffects& values) {
  // A default-constructed TItemEffects supplies the neutral values, so Reset follows whatever
  // defaults that type declares.
  const TItemEffects neutral;
  values.Brightness = neutral.Brightness;
  values.Contrast = neutral.Contrast;
  values.Saturation = neutral.Saturation;
  values.Exposure = neutral.Exposure;
  values.ProcessText = false;
  values.ProcessImage = false;
}

void ClearTextMark(TItemEffects& values) {
  values.WaterText.clear();
  // Only the text and its percent positions are cleared; the font and the pixel positions TextX
  // and TextY keep their values.
  values.TextHoriz = values.TextVert = 0;
}

void ClearImageMark(TItemEffects& values) {
  values.WaterImage.clear();
  values.ImageHoriz = values.ImageVert = 0;
  // The image's pixel positions ImageX and ImageY are left as they were.
  values.ImageAlpha = kClearedImageAlpha;
}

void StoreWatermark(const TItemEffects& v, const TMarkPositions& rendered, TlvFilesRecord& record) {
  record.WaterText = v.WaterText;
  record.WaterFont = v.WaterFont;
  // Pixel positions come from `rendered`, not from `values`, which may still hold the zeros set
  // when the dialog's values were loaded.
  record.TextX = rendered.TextX;
  record.TextY = rendered.TextY;
  record.TextHoriz = v.TextHoriz;
  record.TextVert = v.TextVert;
  record.WaterImage = v.WaterImage;
  record.ImageX = rendered.ImageX;
  record.ImageY = rendered.ImageY;
  record.ImageHoriz = v.ImageHoriz;
  record.ImageVert = v.ImageVert;
  record.ImageAlpha = v.ImageAlpha;
  // Stored the same way it is loaded, so the record only ever keeps style 1 or 2.
  record.TransparentStyle = v.TransparentStyle == 1 ? 1 : 2;
  record.Brightness = v.Brightness;
  record.Contrast = v.Contrast;
  record.Saturation = v.Saturation;
  record.Exposure = v.Exposure;
  record.ProcessText = v.ProcessText;
  record.ProcessImage = v.ProcessImage;
}

}  // namespace kestrel::jobs
