/*
 * Composes one frame's item effects in place. RenderItemEffects takes the optional surface lock,
 * works out the mark positions and reads the image mark before any pixel changes. It then runs the
 * text, image and colour steps in an order set by the ProcessText and ProcessImage flags, and ends
 * with a crop frame for the two preview forms. The positions it used are returned to the caller.
 */
#include "effects/item_effects.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <mutex>

#include "effects/color_adjust.h"
#include "effects/crop_frame.h"
#include "effects/image_mark.h"
#include "effects/text_mark.h"

namespace kestrel {
namespace {

TMarkPositions PositionsFor(const TBgrFrame& frame, const TItemEffects& fx, TRenderForm form) {
  // Forms other than the watermark preview take the positions as pixels. The watermark preview
  // takes them as percentages of the frame's sides.
  if (form != TRenderForm::WatermarkPreview) return {fx.TextX, fx.TextY, fx.ImageX, fx.ImageY};
  return {PercentToPixel(frame.width, fx.TextHoriz), PercentToPixel(frame.height, fx.TextVert),
          PercentToPixel(frame.width, fx.ImageHoriz), PercentToPixel(frame.height, fx.ImageVert)};
}

std::shared_ptr<const TBgrImage> ReadMark(const std::string& path, TMarkImageCache* cache) {
  // An empty path means no image mark.
  if (path.empty()) return nullptr;
  if (cache != nullptr) return cache->Get(path);
  return std::make_shared<const TBgrImage>(LoadMarkImage(path));
}

enum class TStep { Text, Image, Color };

// Step order by (ProcessText, ProcessImage): a flagged mark goes before the colour step.
const TStep* StepOrder(bool process_text, bool process_image) {
  static constexpr TStep kOrders[4][3] = {
      {TStep::Color, TStep::Text, TStep::Image},  // neither
      {TStep::Image, TStep::Color, TStep::Text},  // image only
      {TStep::Text, TStep::Color, TStep::Image},  // text only
      {TStep::Text, TStep::Image, TStep::Color},  // both
  };
  // The index is text * 2 + image. For text only it is 2: the text goes before the colour step and
  // is coloured with the picture, and the image is laid after it unchanged.
  return kOrders[(process_text ? 2 : 0) + (process_image ? 1 : 0)];
}

}  // namespace

std::int32_t PercentToPixel(int size, std::int32_t percent) {
  // Truncates toward zero, so 33% of 1920 (633.6) gives 633. The clamp keeps the cast defined for
  // a huge size times percent.
  const double x = std::trunc(size * (percent / 100.0));
  return static_cast<std::int32_t>(std::clamp(x, -2147483648.0, 2147483647.0));
}

bool IsNeutralColor(const TItemEffects& fx) {
  // With these values the colour adjustment is skipped and only the exposure runs.
  return fx.Brightness == 255 && fx.Contrast == 0 && fx.Saturation == 255;
}

TMarkPositions RenderItemEffects(const TBgrFrame& frame, const TItemEffects& fx, TRenderForm form,
                                 const TRenderOptions& options) {
  // With no SurfaceLock the lock stays empty. Otherwise it is held until return, across every step
  // and the crop frame.
  std::unique_lock<std::recursive_mutex> lock;
  if (options.SurfaceLock != nullptr) lock = std::unique_lock(*options.SurfaceLock);
  CheckFrame(frame, "RenderItemEffects");
  const TMarkPositions at = PositionsFor(frame, fx, form);
  // An empty frame still gets its positions back.
  if (frame.Empty()) return at;
  // Read the mark before any pixel changes: a file that cannot be read ends this
  // composition with the frame untouched.
  const std::shared_ptr<const TBgrImage> mark = ReadMark(fx.WaterImage, options.MarkCache);
  // Done before any step runs, like the mark read above.
  if (!fx.WaterText.empty()) CheckTextMarkSupport();

  for (int i = 0; i < 3; ++i) {
    switch (StepOrder(fx.ProcessText, fx.ProcessImage)[i]) {
      case TStep::Text:
        if (!fx.WaterText.empty())
          DrawTextMark(frame, fx.WaterText, fx.WaterFont, at.TextX, at.TextY);
        break;
      case TStep::Image:
        if (mark) {
          BlendImageMark(frame, *mark, at.ImageX, at.ImageY, fx.ImageAlpha, fx.TransparentStyle);
        }
        break;
      case TStep::Color:
        // A neutral colour passes no triple, so ApplyColorStep applies the exposure alone, or
        // nothing when the exposure is 0.
        ApplyColorStep(frame,
                       IsNeutralColor(fx) ? std::nullopt
                                          : std::optional<TColorTriple>(
                                                {fx.Brightness, fx.Contrast, fx.Saturation}),
                       static_cast<float>(fx.Exposure));
        break;
    }
  }
  // The crop frame is drawn after every step, so the colour step never changes it. It is outer for
  // the record preview and inset for the watermark preview; other forms get none.
  if (form == TRenderForm::RecordPreview) {
    DrawCropFrame(frame, fx.CropTop, fx.CropLeft, fx.CropBottom, fx.CropRight,
                  TCropFrameForm::Outer);
  } else if (form == TRenderForm::WatermarkPreview) {
    DrawCropFrame(frame, fx.CropTop, fx.CropLeft, fx.CropBottom, fx.CropRight,
                  TCropFrameForm::Inset);
  }
  return at;
}

}  // namespace kestrel
