// The watermark and effects dialog's values without widgets: what its controls start
// with for a job, what its buttons reset, and what Ok writes back.
#pragma once

#include "effects/item_effects.h"

namespace kestrel::jobs {

struct TlvFilesRecord;

// The alpha slider after "Clear Image" (not the 168 a new job starts with).
inline constexpr int kClearedImageAlpha = 125;

// The controls' ranges.
inline constexpr int kPositionMax = 100;  // percent
inline constexpr int kAlphaMax = 255;
inline constexpr int kBrightnessMin = 0, kBrightnessMax = 512;
inline constexpr int kContrastMin = -100, kContrastMax = 100;
inline constexpr int kSaturationMin = 0, kSaturationMax = 512;
inline constexpr int kExposureMin = -255, kExposureMax = 512;

// The dialog's starting values: the record's marks and effects with the sliders held to
// their ranges (a negative position or alpha shows 0) and any transparent style other
// than 1 shown as style 2. TextX..ImageY start at 0: the preview computes them.
TItemEffects WatermarkValuesOf(const TlvFilesRecord& record);

// "Reset": the neutral colour triple, no exposure, both process switches off.
void ResetColorEffects(TItemEffects& values);
// "Clear Text": no text, text position 0 %.
void ClearTextMark(TItemEffects& values);
// "Clear Image": no image, image position 0 %, alpha kClearedImageAlpha.
void ClearImageMark(TItemEffects& values);

// Ok: every value into the record; the pixel positions are those the preview used for
// the last picture it painted (`rendered`).
void StoreWatermark(const TItemEffects& values, const TMarkPositions& rendered,
                    TlvFilesRecord& record);

}  // namespace kestrel::jobs
