/*
** The host's drag-tool framework as the stand-in plays it: VdEdJig with its sampler, update and entity
** overrides, the drag loop, point and angle acquisition, the prompt, keyword list, cursor kind and input
** controls, and append. The drag is fed by the prompt answers (the script's lines after the command).
**
** Answer lines of a drag:
** - "~x,y" (or "~x,y,z") and "~<deg" are cursor samples: each gives one sampler pass, and one update pass
**   when the sampler answers kNormal; the drag goes on.
** - A point "x,y", an angle "<deg", a keyword of the list, an empty line (kNull) or "*CANCEL*" or no line
**   left (kCancel) ends the drag. A point or angle that differs from the last sample (or comes without
**   one) is sampled once first; the drag then answers kNormal. A keyword answers its 1-based number in
**   the list; any other text kOther, after the host has said on the command line what it could not take
**   (and noted it refused: see vdRefuseAnswer).
** - Text sent to the document during a drag (vdDocSendString) is its next input line.
** Points are typed in user coordinates and acquired in world coordinates; angles are typed in degrees
** and acquired in radians; a point given where an angle is acquired gives the angle from the base point
** (the origin without one), an angle where a point is acquired the point one unit from it. Angles, typed
** or acquired, are measured from the working drawing's angle base (ANGBASE) in its sense (ANGDIR), as
** the host gives them: with ANGBASE 90 degrees "<0" points north and a point due east acquires -90
** degrees (within -180 .. 180).
*/
#pragma once
#include "platform/vendrak/VdDbObject.h"

#include <cstdint>
#include <string>

class VdEdJig {
 public:
  enum DragStatus : int32_t { kNormal = 0, kNull = -1, kOther = -3, kCancel = -4, kNoChange = -6 };

  VdEdJig() = default;
  virtual ~VdEdJig() = default;
  VdEdJig(const VdEdJig &) = delete;
  VdEdJig &operator=(const VdEdJig &) = delete;

  virtual DragStatus sampler() = 0;
  virtual bool update() = 0;
  virtual VdDbEntity *entity() const = 0;

  // Runs the loop (see the file comment) and answers its status.
  int32_t drag();
  // The current input as a point (world) or an angle (radians), kNormal; with a base point the angle is
  // taken from it.
  DragStatus acquirePoint(VdGePoint3d &point);
  DragStatus acquirePoint(VdGePoint3d &point, const VdGePoint3d &base);
  DragStatus acquireAngle(double &angle);
  DragStatus acquireAngle(double &angle, const VdGePoint3d &base);

  void setDispPrompt(const char16_t *prompt) { prompt_ = prompt ? prompt : u""; }
  const std::u16string &dispPrompt() const { return prompt_; }
  void setKeywordList(const char16_t *keywords) { keywords_ = keywords ? keywords : u""; }
  const std::u16string &keywordList() const { return keywords_; }
  void setSpecialCursorType(int32_t kind) { cursorKind_ = kind; }
  int32_t specialCursorType() const { return cursorKind_; }
  void setUserInputControls(int32_t controls) { inputControls_ = controls; }
  // A drag whose answer is a position only (a place on a path, say): a typed angle ends it as kOther,
  // said and refused as any answer it cannot take.
  void setPointsOnly(bool only) { pointsOnly_ = only; }
  int32_t userInputControls() const { return inputControls_; }
  // Appends entity() to the current space of the working database; the null id when it cannot.
  VdDbObjectId append();

  // Counts of the passes of the last drag (tests check what a drag drew).
  int32_t samplerCount() const { return samplers_; }
  int32_t updateCount() const { return updates_; }

 private:
  // One sampler pass, and an update pass when it answers kNormal.
  void Sample();
  bool isAngle_ = false;
  bool pointsOnly_ = false;
  VdGePoint3d point_;  // world
  double angle_ = 0.0;
  std::u16string prompt_, keywords_;
  int32_t cursorKind_ = 0, inputControls_ = 0;
  int32_t samplers_ = 0, updates_ = 0;
};
