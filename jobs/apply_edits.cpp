/*
 * Copies chosen groups of edits (crop, trim, marks, colour) from one job row to every other
 * checked row, and reports which rows changed with notes for each. ApplyEdits reads the source
 * file's facts once, and each target's facts, only when a file-dependent group is asked for. The
 * crop, trim and marks copiers refit the source's values to the target's picture size or length.
 * Colour is copied as it stands. Each copier returns a TCopied, and the loop folds its flag and
 * note into the report.
 */
#include "jobs/apply_edits.h"

#include <unistd.h>

#include <cmath>
#include <filesystem>

#include "jobs/crop_geometry.h"
#include "jobs/trim_span.h"
#include "medialib/text_utils.h"

namespace kestrel::jobs {
namespace {

// These groups depend on a file's picture size or length, so asking for any of them means reading
// the files' facts. Colour is the only group left out, so it can be copied even to unreadable
// files.
constexpr unsigned kFileGroups = kEditCrop | kEditTrim | kEditMarks;

std::string NameOf(const TJobRow& row) {
  return std::filesystem::path(row.Record.SourceFile).filename().string();
}

// What copying one group did to a job: written or not, and what to tell about it.
struct TCopied {
  bool written = true;
  std::string note;
};

TCopied LeftAsItWas(std::string note) {
  return {false, std::move(note)};
}

bool HasPicture(const TSourceFacts& facts) {
  return facts.video.width > 0 && facts.video.height > 0;
}

bool SameSize(const TSourceFacts& a, const TSourceFacts& b) {
  return a.video.width == b.video.width && a.video.height == b.video.height;
}

// Rescales proportionally and rounds to the nearest integer. For example, 100 with `to` 1280 and
// `from` 640 gives 200.
int Scaled(int value, int to, int from) {
  return static_cast<int>(std::lround(static_cast<double>(value) * to / from));
}

void CopyCropFields(const TlvFilesRecord& from, TlvFilesRecord& to) {
  to.CropTop = from.CropTop;
  to.CropLeft = from.CropLeft;
  to.CropBottom = from.CropBottom;
  to.CropRight = from.CropRight;
  to.SpinUp = from.SpinUp;
  to.SpinLeft = from.SpinLeft;
  to.SpinDown = from.SpinDown;
  to.SpinRight = from.SpinRight;
}

// The crop keeps its share of the picture: the preview margins are scaled from the
// source's preview area to the target's, then stored by the crop dialog's own rules
// (kept area never below its minimum, source margins even).
TCopied CopyCrop(const TlvFilesRecord& from, const TSourceFacts& from_facts, TlvFilesRecord& to,
                 const TSourceFacts& to_facts) {
  if (!HasPicture(to_facts)) return LeftAsItWas("no picture to crop; crop left as it was");
  to.Zoom = from.Zoom;
  // With equal picture sizes the stored fields are copied unchanged, with no rescaling and no
  // note.
  if (SameSize(from_facts, to_facts)) {
    CopyCropFields(from, to);
    return {};
  }
  // Both editors are placed in the same preview box, so the margins are scaled between two preview
  // areas in preview pixels. StoreCrop then turns them back into the target's stored fields.
  TCropEditor source;
  source.Place(kCropPreviewBox, from_facts.video.width, from_facts.video.height);
  source.SetMargins(StoredSpinMargins(from));
  TCropEditor target;
  target.Place(kCropPreviewBox, to_facts.video.width, to_facts.video.height);
  const TCropMargins m = source.Margins();
  const TIntRect& sa = source.Area();
  const TIntRect& ta = target.Area();
  target.SetMargins({Scaled(m.Up, ta.Height, sa.Height), Scaled(m.Left, ta.Width, sa.Width),
                     Scaled(m.Down, ta.Height, sa.Height), Scaled(m.Right, ta.Width, sa.Width)});
  StoreCrop(target, to);
  // With no margins the crop fields are still written, but there is nothing to tell.
  if (m == TCropMargins{}) return {};
  return {true, "crop fitted to its " + std::to_string(to_facts.video.width) + "x" +
                    std::to_string(to_facts.video.height) + " picture"};
}

// The span is kept where the target is long enough, cut at its end where it is not, and
// not copied when the target ends before the span starts.
TCopied CopyTrim(const TlvFilesRecord& from, TJobRow& to, const TSourceFacts& to_facts) {
  const std::int64_t duration = to_facts.duration_us;
  const std::int64_t start = std::max<std::int64_t>(from.TrimStart, 0);
  // The whole file means a span that starts at zero and has no positive length.
  const bool whole_file = start == 0 && from.TrimLength <= 0;
  // With an unknown length only a whole-file span can be copied. It is stored as zero start and
  // length, and the trimmed length text becomes the full length text.
  if (duration <= 0) {
    if (!whole_file) return LeftAsItWas("its length is unknown; trim left as it was");
    to.Record.TrimStart = 0;
    to.Record.TrimLength = 0;
    to.TrimmedLengthText = to.LengthText;
    return {};
  }
  if (start >= duration)
    return LeftAsItWas("it ends (" + FormatTime(duration) + ") before the trim starts (" +
                       FormatTime(start) + "); trim left as it was");
  TlvFilesRecord span;
  span.TrimStart = start;
  span.TrimLength = from.TrimLength > 0 ? from.TrimLength : 0;
  std::string note;
  // A span running past the target's end gets length 0, so it keeps its start and runs to the end.
  // For example, a 60 s target with start 50 s and length 20 s keeps 50 s and gets a note.
  if (span.TrimLength > 0 && span.TrimLength > duration - start) {
    span.TrimLength = 0;
    note = "trim cut at its end (" + FormatTime(duration) + ")";
  }
  TTrimEditor editor;
  editor.Open(duration);
  editor.Load(span);
  // The result is true even when the editor yields no result and nothing is stored.
  if (const std::optional<TTrimResult> result = editor.Result()) StoreTrim(*result, to);
  return {true, note};
}

// Mark positions keep their share of the picture.
TCopied CopyMarks(const TlvFilesRecord& from, const TSourceFacts& from_facts, TlvFilesRecord& to,
                  const TSourceFacts& to_facts) {
  if (!HasPicture(to_facts)) return LeftAsItWas("no picture to mark; marks left as they were");
  to.WaterText = from.WaterText;
  to.WaterFont = from.WaterFont;
  to.TextHoriz = from.TextHoriz;
  to.TextVert = from.TextVert;
  to.WaterImage = from.WaterImage;
  to.ImageHoriz = from.ImageHoriz;
  to.ImageVert = from.ImageVert;
  to.ImageAlpha = from.ImageAlpha;
  to.TransparentStyle = from.TransparentStyle;
  const int tw = to_facts.video.width;
  const int th = to_facts.video.height;
  // Pixel positions are scaled when the source has a picture size to scale from. Otherwise they
  // are recomputed from the percentage fields just copied.
  if (HasPicture(from_facts)) {
    const int sw = from_facts.video.width;
    const int sh = from_facts.video.height;
    to.TextX = Scaled(from.TextX, tw, sw);
    to.TextY = Scaled(from.TextY, th, sh);
    to.ImageX = Scaled(from.ImageX, tw, sw);
    to.ImageY = Scaled(from.ImageY, th, sh);
  } else {
    to.TextX = PercentToPixel(tw, from.TextHoriz);
    to.TextY = PercentToPixel(th, from.TextVert);
    to.ImageX = PercentToPixel(tw, from.ImageHoriz);
    to.ImageY = PercentToPixel(th, from.ImageVert);
  }
  return {};
}

void CopyColour(const TlvFilesRecord& from, TlvFilesRecord& to) {
  to.Brightness = from.Brightness;
  to.Contrast = from.Contrast;
  to.Saturation = from.Saturation;
  to.Exposure = from.Exposure;
  to.ProcessText = from.ProcessText;
  to.ProcessImage = from.ProcessImage;
}

bool Readable(const std::string& file) {
  std::error_code ec;
  return std::filesystem::is_regular_file(file, ec) && ::access(file.c_str(), R_OK) == 0;
}

}  // namespace

TApplyReport ApplyEdits(TJobList& list, int from, unsigned groups, const TSourceReader& reader) {
  TApplyReport report;
  if (from < 0 || from >= list.Count() || groups == 0) return report;
  const TSourceReader read = reader ? reader : TSourceReader(&ProbeSourceFacts);
  const TJobRow source = list.Row(from);  // a copy: the targets are written meanwhile
  const TlvFilesRecord& s = source.Record;

  TSourceFacts source_facts;
  // The source is read only for file groups. If it cannot be read, nothing is copied to any
  // target.
  if (groups & kFileGroups) {
    source_facts = read(s.SourceFile);
    if (!source_facts.ok) {
      report.notes.push_back(NameOf(source) + " cannot be read (" + source_facts.error +
                             "): nothing was copied");
      return report;
    }
  }
  // An unreadable image mark drops the marks group for every target, while the other groups still
  // go ahead.
  if ((groups & kEditMarks) && !s.WaterImage.empty() && !Readable(s.WaterImage)) {
    report.notes.push_back("The image mark " + s.WaterImage +
                           " cannot be read: marks were not copied");
    groups &= ~static_cast<unsigned>(kEditMarks);
  }

  for (const int row : list.CheckedRows()) {
    // The source row is skipped even when it is checked.
    if (row == from) continue;
    TJobRow& target = list.Row(row);
    std::vector<std::string> notes;
    bool changed = false;
    TSourceFacts facts;
    if (groups & kFileGroups) {
      facts = read(target.Record.SourceFile);
      // An unreadable target leaves `facts.ok` false, so the file groups below are skipped for it
      // and only colour is applied.
      if (!facts.ok) notes.push_back("cannot be read (" + facts.error + "); only colour copied");
    }
    auto take = [&](const TCopied& copied) {
      changed = changed || copied.written;
      if (!copied.note.empty()) notes.push_back(copied.note);
    };
    if (facts.ok) {
      if (groups & kEditCrop) take(CopyCrop(s, source_facts, target.Record, facts));
      if (groups & kEditTrim) take(CopyTrim(s, target, facts));
      if (groups & kEditMarks) take(CopyMarks(s, source_facts, target.Record, facts));
    }
    // Colour needs no facts and always counts as a change.
    if (groups & kEditColour) {
      CopyColour(s, target.Record);
      changed = true;
    }
    if (changed) report.changed.push_back(row);
    if (!notes.empty()) {
      std::string line = NameOf(target) + ": ";
      // The notes follow the file name and are joined by "; ", for example "clip.mp4: a; b".
      for (size_t i = 0; i < notes.size(); ++i) line += (i ? "; " : "") + notes[i];
      report.notes.push_back(line);
    }
  }
  return report;
}

}  // namespace kestrel::jobs
