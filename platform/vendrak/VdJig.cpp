/*
** The host's drag-tool framework, fed by the prompt answers (see VdJig.h).
*/
#include "platform/vendrak/VdJig.h"

#include "platform/vendrak/VdDbDatabase.h"
#include "platform/vendrak/VdEditor.h"
#include "platform/vendrak/VdHostSession.h"

#include <cmath>

namespace {

constexpr double kDegreesToRadians = 3.14159265358979323846 / 180.0;

// The input of one line: a point (user coordinates in, world out) or an angle in degrees ("<deg").
struct DragInput {
  bool isAngle = false;
  VdGePoint3d point;
  double angle = 0.0;
};

bool ParseDragInput(const std::u16string &text, DragInput *input) {
  if (!text.empty() && text[0] == u'<') {
    double degrees = 0.0;
    if (!vdParseReal(vdTrimmed(text.substr(1)), &degrees)) return false;
    input->isAngle = true;
    input->angle = degrees * kDegreesToRadians;
    return true;
  }
  double c[3] = {0.0, 0.0, 0.0};
  int n = 0;
  size_t pos = 0;
  for (;;) {
    const size_t comma = text.find(u',', pos);
    if (n == 3 || !vdParseReal(vdTrimmed(text.substr(pos, comma == std::u16string::npos ? comma : comma - pos)), &c[n]))
      return false;
    ++n;
    if (comma == std::u16string::npos) break;
    pos = comma + 1;
  }
  if (n < 2) return false;
  VdGePoint3d world;
  if (!vdTrans(VdGePoint3d(c[0], c[1], c[2]), VdCoordSystem::kUser, VdCoordSystem::kWorld, false, &world))
    world = VdGePoint3d(c[0], c[1], c[2]);
  input->isAngle = false;
  input->point = world;
  return true;
}

// The 1-based number of the list's keyword that answer names; 0 for none.
int32_t KeywordNumber(const std::u16string &list, const std::u16string &answer) {
  const std::u16string keyword = vdMatchKeyword(list, answer);
  if (keyword.empty()) return 0;
  int32_t number = 0;
  size_t pos = 0;
  while (pos <= list.size()) {
    size_t end = list.find(u' ', pos);
    if (end == std::u16string::npos) end = list.size();
    if (end > pos) {
      ++number;
      if (list.compare(pos, end - pos, keyword) == 0) return number;
    }
    pos = end + 1;
  }
  return 0;
}

// The prompt's wording without its option list ("[...]"), default ("<...>") and closing colon.
std::u16string PromptName(const std::u16string &prompt) {
  std::u16string name = prompt.substr(0, prompt.find_first_of(u"[<"));
  while (!name.empty() && (name.back() == u' ' || name.back() == u':' || name.back() == u'\n')) name.pop_back();
  while (!name.empty() && (name.front() == u' ' || name.front() == u'\n')) name.erase(0, 1);
  return name;
}

// The working drawing's angle base (radians) and sense (-1 clockwise, 1 anticlockwise): the host gives
// and takes angles from that base in that sense.
void DrawingAngleConvention(double *base, double *sense) {
  const VdDbDatabase *database = vdbWorkingDatabase();
  *base = database ? database->angbase() : 0.0;
  *sense = database && database->angdir() ? -1.0 : 1.0;
}

}  // namespace

void VdEdJig::Sample() {
  ++samplers_;
  if (sampler() != kNormal) return;
  ++updates_;
  update();
}

int32_t VdEdJig::drag() {
  samplers_ = updates_ = 0;
  bool sampled = false;
  DragInput last;
  for (;;) {
    std::u16string line;
    if (vdGetString(prompt_.c_str(), &line) != kVdRtNorm) return kCancel;
    line = vdTrimmed(line);
    if (line == u"*CANCEL*") return kCancel;
    if (line.empty()) return kNull;
    const bool cursor = line[0] == u'~';
    DragInput input;
    if (!ParseDragInput(cursor ? line.substr(1) : line, &input)) {
      if (cursor) {
        // A sample the host cannot read moves nothing; it is said, and the drag goes on.
        vdutPrintf(u"\"%ls\" is not a cursor sample (~x,y or ~<angle); the drag goes on.\n", line.c_str());
        continue;
      }
      const int32_t number = KeywordNumber(keywords_, line);
      if (number > 0) return number;
      // The host says what it could not take before the command hears of it, naming the command and its
      // prompt as a script's reader needs to find the line.
      const std::u16string command = vdRunningCommandName(), name = PromptName(prompt_);
      if (command.empty() || name.empty())
        vdutPrintf(u"\"%ls\" is not a point, an angle or an option of this prompt.\n", line.c_str());
      else
        vdutPrintf(u"\"%ls\" is not a point, an angle or an option of this prompt (%ls: \"%ls\").\n", line.c_str(),
                   command.c_str(), name.c_str());
      vdRefuseAnswer(line);
      return kOther;
    }
    if (pointsOnly_ && input.isAngle && !cursor) {
      // A direction alone places nothing: read as the point a unit from the base it would be taken
      // silently for a position the user never gave.
      const std::u16string command = vdRunningCommandName(), name = PromptName(prompt_);
      if (command.empty() || name.empty())
        vdutPrintf(u"\"%ls\" is not a point.\n", line.c_str());
      else
        vdutPrintf(u"\"%ls\" is not a point (%ls: \"%ls\").\n", line.c_str(), command.c_str(), name.c_str());
      vdRefuseAnswer(line);
      return kOther;
    }
    isAngle_ = input.isAngle;
    point_ = input.point;
    angle_ = input.angle;
    if (cursor) {
      Sample();
      sampled = true;
      last = input;
      continue;
    }
    const bool same = sampled && last.isAngle == input.isAngle &&
                      (input.isAngle ? last.angle == input.angle : last.point == input.point);
    if (!same) Sample();
    return kNormal;
  }
}

VdEdJig::DragStatus VdEdJig::acquirePoint(VdGePoint3d &point) { return acquirePoint(point, VdGePoint3d()); }

VdEdJig::DragStatus VdEdJig::acquirePoint(VdGePoint3d &point, const VdGePoint3d &base) {
  if (!isAngle_) {
    point = point_;
    return kNormal;
  }
  double angleBase = 0.0, sense = 1.0;
  DrawingAngleConvention(&angleBase, &sense);
  const double world = angleBase + sense * angle_;
  point = VdGePoint3d(base.x + std::cos(world), base.y + std::sin(world), base.z);
  return kNormal;
}

VdEdJig::DragStatus VdEdJig::acquireAngle(double &angle) { return acquireAngle(angle, VdGePoint3d()); }

VdEdJig::DragStatus VdEdJig::acquireAngle(double &angle, const VdGePoint3d &base) {
  if (isAngle_) {
    angle = angle_;  // typed: already from the angle base in its sense
    return kNormal;
  }
  angle = std::atan2(point_.y - base.y, point_.x - base.x);
  double angleBase = 0.0, sense = 1.0;
  DrawingAngleConvention(&angleBase, &sense);
  // The plain world angle stays bit for bit when the drawing measures angles that way.
  if (angleBase != 0.0 || sense != 1.0) angle = std::remainder(sense * (angle - angleBase), 2.0 * 3.14159265358979323846);
  return kNormal;
}

VdDbObjectId VdEdJig::append() {
  VdDbObjectId appended;
  VdDbDatabase *database = vdbWorkingDatabase();
  VdDbEntity *made = entity();
  if (!database || !made) return appended;
  VdDbBlockTableRecord *space = nullptr;
  if (vdbOpenObject(space, database->currentSpaceId(), VdOpenMode::kForWrite) != Vd_eOk) return appended;
  if (space->appendVdDbEntity(appended, made) != Vd_eOk) appended.setNull();
  space->close();
  return appended;
}
