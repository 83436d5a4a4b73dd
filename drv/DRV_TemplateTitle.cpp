/*
** The title block of a turning template and its text wrapping (see DRV_TemplateTitle.h).
*/
#include "drv/DRV_TemplateTitle.h"

#include "clay/CLAY_SCHAR.h"
#include "clay/CLAY_TEXT.h"
#include "drv/DRV_TemplateTurns.h"
#include "dwg/DWG_DWGENTS.h"
#include "inc/GlobalVariables.h"

#include <algorithm>
#include <initializer_list>
#include <string>
#include <vector>

namespace {

constexpr double kCharWidth = 0.4;     // of the text height, per character
// What a character of the title block's texts may take when drawn, per text height: the proportional
// fonts the drawing is shown in advance up to about 0.7 of the height, so the cells are filled by this
// estimate, or the notes run out of their cell.
constexpr double kDrawnCharWidth = 0.75;
constexpr int32_t kMaxTitleLines = 200;  // a bound on the lines drawn of one text

std::vector<std::u16string> Words(const char16_t *text) {
  std::vector<std::u16string> words;
  std::u16string word;
  for (const char16_t *c = text; c && *c; ++c) {
    if (*c != u' ') {
      word += *c;
    } else if (!word.empty()) {
      words.push_back(word);
      word.clear();
    }
  }
  if (!word.empty()) words.push_back(word);
  return words;
}

void Output(const std::u16string &line, char16_t *out, int32_t outChars) {
  if (!out || outChars < 1) return;
  const size_t n = std::min(line.size(), size_t(outChars - 1));
  std::copy(line.begin(), line.begin() + n, out);
  out[n] = 0;
}

// A polyline through the points (x, y pairs), closed or open.
void AddPolyline(DwgEntity *target, std::initializer_list<double> xy, bool closed) {
  DwgEntityPLine *p = NewDwgPLine(target);
  if (!p) return;
  p->PLine.Closed = closed ? 1 : 0;
  for (auto it = xy.begin(); it != xy.end(); it += 2) p->PLine.Add(it[0], it[1], 0.0, 0.0, 0, nullptr);
}
// A closed rectangle from (x0, y0) to (x1, y1).
void AddRectangle(DwgEntity *target, double x0, double y0, double x1, double y1) {
  AddPolyline(target, {x0, y0, x1, y0, x1, y1, x0, y1}, true);
}

// The lines of text wrapped at height into width as they are drawn.
std::vector<std::u16string> Wrapped(const char16_t *text, double height, double width) {
  std::vector<std::u16string> lines;
  char16_t line[1024];
  for (int32_t k = 0; k < kMaxTitleLines; ++k) {
    if (GetTemplateTextLine(text, height, width * kCharWidth / kDrawnCharWidth, 0, k, line, 1024) != 1) break;
    lines.push_back(line);
  }
  return lines;
}

// The height at which text, wrapped into width, fits `room` of cell height at a line pitch of 1.2
// heights below a first line at `first`: the given height, lowered step by step while the lines overrun.
double FittingHeight(const char16_t *text, double height, double width, double first, double room) {
  for (int32_t i = 0; i < 20; ++i) {
    const size_t n = Wrapped(text, height, width).size();
    if (first + double(n) * 1.2 * height <= room) break;
    height *= 0.9;
  }
  return height;
}

// The lines of text wrapped at height into width, each placed by place(k, line) (k from 1).
template <typename Place>
void WrapInto(const char16_t *text, double height, double width, Place place) {
  const std::vector<std::u16string> lines = Wrapped(text, height, width);
  for (size_t k = 0; k < lines.size(); ++k) place(int32_t(k + 1), lines[k].c_str());
}

}  // namespace

int32_t GetTemplateTextLine(const char16_t *text, double height, double width, int32_t maxChars, int32_t line,
                            char16_t *out, int32_t outChars) {
  Output(u"", out, outChars);
  auto fits = [&](const std::u16string &s) {
    const int32_t n = int32_t(s.size());
    return (width != 0.0 && n * kCharWidth * height <= width) || (maxChars != 0 && n <= maxChars);
  };
  std::u16string current;
  int32_t number = 0;
  for (const std::u16string &word : Words(text)) {
    const std::u16string candidate = current.empty() ? word : current + u" " + word;
    if (current.empty() || fits(candidate)) {
      current = candidate;
      continue;
    }
    if (number == line) {
      Output(current, out, outChars);
      return 1;
    }
    ++number;
    current = word;
  }
  if (current.empty()) return -1;
  Output(current, out, outChars);
  return number == line ? 1 : -1;
}

int32_t CreateTemplateTitleBlock(DwgEntityView *view, DwgEntityBlock *block) {
  if (!view) return -1;
  DwgEntity *target = block ? &block->Entity : &view->Entity;
  double minX = 0.0, minY = 0.0, maxX = 0.0, maxY = 0.0;
  if (block) CalcBlockExtents(block, &minX, &minY, &maxX, &maxY);
  else CalcViewExtents(view, &minX, &minY, &maxX, &maxY);
  const double u = 0.5 * 0.02 * std::max(maxX - minX, maxY - minY);

  std::u16string identification = u"Pelorin";
  if (gGlobals && gGlobals->VersionText[0]) identification += std::u16string(u" ") + gGlobals->VersionText;
  AddTemplateText(target, identification.c_str(), sPoint{minX - 0.8 * u, minY - u, 0.0}, u, 0.0, 1.0);

  const double left = minX - u, right = maxX + u, top = maxY + u, bottom = minY - 1.5 * u;
  const double width = right - left, divider = left + 0.8 * width;
  AddRectangle(target, left, bottom, right, top);
  AddRectangle(target, left, bottom - 10.0 * u, right, bottom);
  AddPolyline(target, {divider, bottom, divider, bottom - 10.0 * u}, false);

  // The title and the notes keep within their cells: wrapped as drawn, and smaller when they would run
  // below the strip.
  const double labelY = bottom - 1.2 * u, strip = 10.0 * u - 0.3 * u;
  const double titleHeight = FittingHeight(sCharPtr(view->PlotSettings.TitleLine1), 1.5 * u, width / 5.0 - 0.4 * u, 1.2 * u, strip);
  const double notesHeight = FittingHeight(sCharPtr(view->PlotSettings.Notes), 1.5 * u, 0.8 * width - 0.4 * u, 1.2 * u, strip);
  char16_t label[64];
  GetPNCoreString(10478, label, int32_t(sizeof label), nullptr, nullptr, nullptr, nullptr);
  AddTemplateText(target, label, sPoint{divider + 0.2 * u, labelY, 0.0}, u, 0.0, 1.0);
  const double titleCentre = left + 0.9 * width + 0.2 * u;
  WrapInto(sCharPtr(view->PlotSettings.TitleLine1), titleHeight, width / 5.0 - 0.4 * u, [&](int32_t k, const char16_t *line) {
    const double half =
        TemplateTextWidth(int32_t(std::char_traits<char16_t>::length(line)), titleHeight, kDrawnCharWidth) / 2.0;
    AddTemplateText(target, line, sPoint{titleCentre - half, labelY - k * titleHeight * 1.2, 0.0}, titleHeight, 0.0, 1.0);
  });
  GetPNCoreString(10479, label, int32_t(sizeof label), nullptr, nullptr, nullptr, nullptr);
  AddTemplateText(target, label, sPoint{left + 0.2 * u, labelY, 0.0}, u, 0.0, 1.0);
  WrapInto(sCharPtr(view->PlotSettings.Notes), notesHeight, 0.8 * width - 0.4 * u, [&](int32_t k, const char16_t *line) {
    AddTemplateText(target, line, sPoint{left + 0.2 * u, labelY - k * notesHeight * 1.2, 0.0}, notesHeight, 0.0, 1.0);
  });
  return 1;
}
