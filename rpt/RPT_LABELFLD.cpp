/*
** Label fields: names in the label texts of vehicle shapes ("##steeringpercentage",
** "##HostData.ObjectNumber") replaced by live values of the path point the shape is drawn at.
**
** Owns no record: it reads the path of the drawing context, its sections, models and points.
**
** Surprising on purpose:
**   - Values are trimmed of their blanks before they go in, so the steering percentage, formatted at
**     least three characters wide, shows as "5%", not "  5%".
**   - The search after a replacement goes on after the inserted value, so a value that contains a field
**     name is never replaced again.
**   - The result is cut to the buffer's size; it always ends with its terminator.
*/
#include "HOST/VRX/OE_DoFuncData.h"
#include "drv/DRV_PATH.h"
#include "general/GEN_NUMBERS.h"
#include "general/GEN_TEXT.h"
#include "rpt/RPT_DRAW.h"

#include <algorithm>
#include <string>

namespace {

enum LabelFieldCode : int32_t { FIELD_None = 0, FIELD_SteeringPercentage = 1, FIELD_ObjectNumber = 2 };

struct LabelField {
  int32_t code;
  const char16_t *name;
};
const LabelField kLabelFields[] = {
    {FIELD_SteeringPercentage, u"##steeringpercentage"},
    {FIELD_ObjectNumber, u"##HostData.ObjectNumber"},
    {FIELD_None, u""},
};

constexpr size_t kValueChars = 64;

// The point's steering as a whole percentage of the lock of the model's mode for direction; empty
// without a point, "0%" when the model has no lock.
std::u16string SteeringPercentage(PathModel *model, int32_t direction, PathPoint *point) {
  if (!point) return u"";
  const CalculatedModelMode *mode = model ? model->CalculatedSteering[direction ? 1 : 0] : nullptr;
  const double lock = mode ? mode->MaxLockAngle : 0.0;
  const double percent = lock != 0.0 ? point->PhysicalSteeringAngle / lock * 100.0 : 0.0;
  char16_t buffer[kValueChars];
  FormatDoubleUnits(percent, u"%", 3, 0, 0, buffer, kValueChars);
  return buffer;
}

}  // namespace

int32_t ReplaceAllOccurrences(DoFuncData *, const char16_t *field, std::u16string &text, const char16_t *value) {
  if (!field || !*field) return 1;
  std::u16string trimmed = value ? value : u"";
  trimmed.push_back(u'\0');
  Trim(trimmed.data());
  trimmed.resize(std::char_traits<char16_t>::length(trimmed.c_str()));
  const std::u16string name(field);
  for (size_t at = text.find(name); at != std::u16string::npos; at = text.find(name, at + trimmed.size()))
    text.replace(at, name.size(), trimmed);
  return 1;
}

int32_t SubstituteLabelFields(DoFuncData *context, PathSection *section, PathPoint *point, const char16_t *text,
                              char16_t *out, int32_t outChars) {
  if (!out || outChars <= 0) return 1;
  PathHeader *path = context ? ReportContextPath(context) : nullptr;
  if (!section && point && path) section = static_cast<PathSection *>(path->Sections.Head);
  PathModel *model = section ? section->Model : path ? static_cast<PathModel *>(path->Models.Head) : nullptr;
  std::u16string result = text ? text : u"";
  for (const LabelField *f = kLabelFields; f->code != FIELD_None; ++f) {
    if (result.find(u'#') == std::u16string::npos) break;
    if (result.find(f->name) == std::u16string::npos) continue;
    std::u16string value;
    if (f->code == FIELD_SteeringPercentage) {
      value = SteeringPercentage(model, section ? section->Direction : 0, point);
    } else {
      char16_t number[kValueChars];
      FormatLong(path ? path->HostData.ID : 0, number, kValueChars);
      value = number;
    }
    ReplaceAllOccurrences(context, f->name, result, value.c_str());
  }
  const size_t kept = std::min(result.size(), size_t(outChars) - 1);
  std::copy_n(result.begin(), kept, out);
  out[kept] = u'\0';
  return 1;
}
