/*
** Civil-edition corridors: the nearest centre-line alignment, corridors read into the engine's
** corridor-driving data (alignments, joined base lines and the feature lines of the ten codes), the
** corridor's feature-line codes, and the feature-line select drag tool (see CIVIL_Interop.h).
**
** Feature lines become DwgEntityPLine records in no drawing (corridor_memory), chained with the drawing
** model's IntegratePolylinesList as they are added: once without and once with reversed joins.
*/
#include "HOST/CIVIL/net/CIVIL_Interop.h"

#include "HOST/COMMON/HOST_Blocks.h"
#include "HOST/COMMON/HostEngineStubs.h"
#include "HOST/COMMON/HostObjectIds.h"
#include "dwg/DWG_pline.h"
#include "inc/CorridorData.h"
#include "platform/vendrak/VdDbDatabase.h"
#include "platform/vendrak/VdDbEntities.h"
#include "platform/vendrak/VdJig.h"
#include "platform/vendrak/VdHostSession.h"

#include <cmath>
#include <string>
#include <vector>

namespace {

// Reads civil corridors into engine records and answers smaller questions about their codes,
// surfaces and state. The full read goes through the corridor's baselines, turns each distinct
// alignment into a polyline record, merges touching station ranges into base lines and fills one
// feature-line list per code slot of the corridor data. The extraction of a single code uses the
// same baseline reader but fills one plain list. Lines are chained as they arrive, so a list holds
// joined runs rather than the raw pieces. A polyline record belongs to the function that made it
// until a list or the corridor data takes it.
constexpr double kFeatureLineJointTolerance = 0.25;
constexpr double kAlignmentCodeStep = 1.0;
constexpr const char16_t *kAlignmentCode = u"{Alignment}";
constexpr int32_t kCentreLineAlignment = 1;

// The pass without reversal goes first, so lines that already run the same way are joined in their
// own direction and reversal is left for what remains apart.
void ChainTwice(LinkedList *list, double tolerance) {
  IntegratePolylinesList(list, tolerance, false, nullptr);
  IntegratePolylinesList(list, tolerance, true, nullptr);
}

// A polyline record of points appended to list; false without memory.
bool AppendLine(LinkedList *list, const std::vector<VdGePoint3d> &points) {
  // The record is owned here until Append hands it to the list, so a vertex that cannot be added
  // means dropping it, and no half-built line reaches the list.
  DwgEntityPLine *line = corridor_memory::NewPolyline();
  if (!line) return false;
  for (const VdGePoint3d &p : points) {
    if (!AppendVertex(&line->PLine, p.x, p.y, p.z)) {
      corridor_memory::DropPolyline(line);
      return false;
    }
  }
  corridor_memory::Append(line, list);
  return true;
}

// The lines of every collection of the group (from the last) whose code name is code (exact).
void ExtractFeatureLinesFromGeodrinCorridorFeatureLineCollection(const std::vector<GdFeatureLineCollection> &group,
                                                                 const std::u16string &code, double tolerance,
                                                                 LinkedList *list) {
  for (auto c = group.rbegin(); c != group.rend(); ++c) {
    if (c->codeName != code) continue;
    for (auto line = c->lines.rbegin(); line != c->lines.rend(); ++line) {
      if (line->empty()) continue;
      // A failed append ends this group; the lines added before it stay in the list.
      if (!AppendLine(list, *line)) return;
      // Chaining runs over the whole list after each added line, so a new piece can also join
      // pieces from earlier collections or baselines that share the list.
      ChainTwice(list, tolerance);
    }
  }
}

// The feature lines of code along one baseline into list.
void ExtractFeatureLinesFromGeodrinCorridorBaseline(const GdBaseline &baseline, const std::u16string &code,
                                                    double tolerance, LinkedList *list) {
  // This code is not looked up among the feature lines. Its line is sampled from the baseline's
  // own alignment between the baseline's stations.
  if (code == kAlignmentCode) {
    if (baseline.startStation == baseline.endStation) return;
    CivilOpen<GdAlignment> alignment(baseline.alignment);
    if (!alignment.ok()) return;
    // A baseline may run from a high station to a low one, so the ends are sorted before stepping
    // upwards.
    const double low = std::fmin(baseline.startStation, baseline.endStation);
    const double high = std::fmax(baseline.startStation, baseline.endStation);
    const double step = BoundedExtractionStep(high - low, kAlignmentCodeStep);
    std::vector<VdGePoint3d> points;
    double last = low;
    for (int64_t i = 0;; ++i) {
      const double station = low + double(i) * step;
      // The high station itself is still accepted here, unlike a loop that stops short of the end.
      // From 10 to 13 at step 1 this gives 10, 11, 12 and 13, and nothing is added afterwards.
      if (station > high) break;
      points.push_back(alignment->pointAtStation(station));
      last = station;
    }
    // Adds the end when the steps do not land on it: from 10 to 12.5 the loop stops after 12 and
    // this line adds 12.5. The exact comparison keeps an end that was reached from being added
    // twice.
    if (last != high) points.push_back(alignment->pointAtStation(high));
    if (AppendLine(list, points)) ChainTwice(list, tolerance);
    return;
  }
  // The main lines go in before the offset groups, and both feed the same list, so a main piece
  // and an offset piece of one code can be chained together.
  ExtractFeatureLinesFromGeodrinCorridorFeatureLineCollection(baseline.mainFeatureLines, code, tolerance, list);
  for (auto group = baseline.offsetFeatureLines.rbegin(); group != baseline.offsetFeatureLines.rend(); ++group)
    ExtractFeatureLinesFromGeodrinCorridorFeatureLineCollection(*group, code, tolerance, list);
}

// Moves the feature lines of every code of from onto the end of to's lists.
void TakeFeatureLines(cBaseLine *to, cBaseLine *from) {
  for (int32_t c = 0; c < kFeatureLineCodeCount; ++c) {
    // The head is read again on each turn because unlinking moves it on. A line is unlinked before
    // it is appended, as the record carries its own list links and can sit in one list at a time.
    while (void *line = from->FeatureLines[c].Head) {
      corridor_memory::Unlink(line);
      corridor_memory::Append(line, &to->FeatureLines[c]);
    }
  }
}

// Joins the station range to the alignment's base lines; the base line that holds it (null without memory).
cBaseLine *JoinBaseLine(cCorridorAlignment *alignment, double start, double end) {
  // Ranges touch only when their stations are exactly equal; no tolerance is applied. With a base
  // line of 0 to 100, a new range of 100 to 200 stretches it to 0 to 200, and the search stops at
  // the first base line that fits.
  cBaseLine *joined = nullptr;
  for (void *b = alignment->BaseLines.Head; b && !joined; b = RecordHeader(b)->Next) {
    auto *base = static_cast<cBaseLine *>(b);
    if (base->EndStation == start) {
      base->EndStation = end;
      joined = base;
    } else if (base->StartStation == end) {
      base->StartStation = start;
      joined = base;
    }
  }
  // A range that touches no base line gets one of its own.
  if (!joined) return alignment->AddBaseLine(&alignment->Identifier, nullptr, start, end);
  // The stretched base line may now meet another one, and the new range was the missing piece
  // between them. If 200 to 300 is also present, the 0 to 200 from above becomes 0 to 300 and
  // takes over its feature lines. At most one neighbour is absorbed per call.
  for (void *b = alignment->BaseLines.Head; b; b = RecordHeader(b)->Next) {
    auto *other = static_cast<cBaseLine *>(b);
    if (other == joined) continue;
    if (other->StartStation == joined->EndStation) joined->EndStation = other->EndStation;
    else if (other->EndStation == joined->StartStation) joined->StartStation = other->StartStation;
    else continue;
    // The lines must move before the other base line is dropped, so that they live on in the
    // joined one.
    TakeFeatureLines(joined, other);
    cBaseLine::Drop(&other);
    // The loop has to end here, because b still points at the dropped record and its Next must not
    // be read.
    break;
  }
  return joined;
}

// Every baseline of the corridor on the alignment (from the last) into the alignment's data. 1 when one
// was found.
int32_t ExtractAlignmentAndItsFeatureLinesFromGeodrinCorridor(const GdCorridor *corridor, cCorridorData *data,
                                                              const VdDbObjectId &alignmentId,
                                                              cCorridorAlignment *alignment) {
  int32_t found = 0;
  const std::vector<GdBaseline> &baselines = corridor->baselines();
  for (auto b = baselines.rbegin(); b != baselines.rend(); ++b) {
    if (b->alignment != alignmentId) continue;
    // Set before the join, so a baseline on this alignment counts as found even when no base line
    // could be made for it.
    found = 1;
    cBaseLine *base = JoinBaseLine(alignment, b->startStation, b->endStation);
    if (!base) continue;
    for (int32_t c = 0; c < kFeatureLineCodeCount; ++c) {
      // Codes and FeatureLines share the index c, so the lines of a code land in the slot of that
      // code. An unset or empty code leaves its slot as it is.
      const std::u16string code = data->Codes[c] ? HostsCharText(data->Codes[c]) : u"";
      if (code.empty()) continue;
      ExtractFeatureLinesFromGeodrinCorridorBaseline(*b, code, kFeatureLineJointTolerance, &base->FeatureLines[c]);
      if (code == kAlignmentCode) base->AlignmentType = alignment->AlignmentType;
    }
  }
  return found;
}

bool HoldsCode(const std::vector<std::u16string> &codes, const std::u16string &code) {
  for (const std::u16string &c : codes)
    if (c == code) return true;
  return false;
}

// The feature-line select drag tool: asks for points, keeps none of them.
class yelmFeatureLineSelectJig : public VdEdJig {
 public:
  // The jig owns its temporary polyline. Other code gets the bare pointer from entity(), which
  // stops being valid when the next accepted point replaces the polyline.
  ~yelmFeatureLineSelectJig() override { delete polyline_; }
  DragStatus sampler() override {
    VdGePoint3d point;
    const DragStatus status = acquirePoint(point);
    if (status != kNormal) return status;
    // The height is cleared before the comparison, so a cursor that differs only in z counts as no
    // change.
    point.z = 0.0;
    if (havePoint_ && point.x == point_.x && point.y == point_.y) return kNoChange;
    point_ = point;
    havePoint_ = true;
    delete polyline_;
    polyline_ = new VdDbPolyline();
    return kNormal;
  }
  bool update() override { return true; }
  VdDbEntity *entity() const override { return polyline_; }
  // Makes the temporary polyline and deletes it again inside an aborted transaction, without dragging.
  int32_t Jig(const VdDbObjectId &) {
    VdTransactionManager *manager = vdTransactionManager();
    // Remembers whether a transaction was really started, so that the abort below is not called
    // without one.
    const bool open = manager && manager->startTransaction() == Vd_eOk;
    polyline_ = new VdDbPolyline();
    polyline_->setDatabaseDefaults(vdbWorkingDatabase());
    delete polyline_;
    // Cleared because the destructor deletes polyline_ as well and would otherwise free it twice.
    polyline_ = nullptr;
    if (open) manager->abortTransaction();
    return 0;
  }

 private:
  VdDbPolyline *polyline_ = nullptr;
  VdGePoint3d point_;
  bool havePoint_ = false;
};

}  // namespace

int32_t ExtractNearestCentreLineAlignmentFromGeodrinCorridor(const VdDbObjectId &corridorId, const sPoint *point,
                                                             VdDbObjectId *alignment, sPLine *polyline) {
  const int32_t result = RunCivilRead(__FILE__, __LINE__, 0, [&]() -> int32_t {
    CivilOpen<GdCorridor> corridor(corridorId);
    if (!corridor.ok() || !point) return 0;
    // A null id stands for no candidate yet, which lets the first measured alignment win whatever
    // its distance. With distances 12, 7 and 7, the second alignment is the answer.
    VdDbObjectId bestId;
    double bestDistance = 0.0;
    for (const GdBaseline &b : corridor->baselines()) {
      if (GetAlignmentType(b.alignment) != kCentreLineAlignment) continue;
      sPLine candidate;
      double distance = 0.0;
      // On equal distance the first stays.
      if (ExtractAlignmentFromGeodrinAlignment(b.alignment, &candidate, nullptr) == 1 &&
          MinDistanceTosPLine(&candidate, point, nullptr, &distance, nullptr, nullptr, nullptr) == 1 &&
          (bestId.isNull() || distance < bestDistance)) {
        bestId = b.alignment;
        bestDistance = distance;
      }
      // Released on each turn, also when extraction or measuring failed; the winner is extracted
      // again below if the caller wants its polyline.
      DropsPLineVertexList(&candidate);
    }
    if (bestId.isNull()) return 0;
    // Written before the polyline is extracted, so the alignment can be set even when the result
    // is 0.
    if (alignment) *alignment = bestId;
    if (polyline && ExtractAlignmentFromGeodrinAlignment(bestId, polyline, nullptr) != 1) return 0;
    return 1;
  });
  return result == 1 ? 1 : 0;
}

int32_t ExtractAllAlignmentAndFeatureLinesFromGeodrinCorridor(const VdDbObjectId &corridorId, cCorridorData *data) {
  const int32_t result = RunCivilRead(__FILE__, __LINE__, 0, [&]() -> int32_t {
    CivilOpen<GdCorridor> corridor(corridorId);
    if (!corridor.ok() || !data || corridor->baselines().empty()) return 0;
    SetCADObjectIdfromObjectId(&data->Identifier, corridorId);
    // Several baselines may follow one alignment. It is added at its first baseline, and the call
    // at the end of the loop body then gathers its other baselines too, so later ones are skipped
    // here.
    std::vector<VdDbObjectId> seen;
    for (const GdBaseline &b : corridor->baselines()) {
      bool earlier = false;
      for (const VdDbObjectId &id : seen) earlier = earlier || id == b.alignment;
      if (earlier) continue;
      seen.push_back(b.alignment);
      DwgEntityPLine *line = corridor_memory::NewPolyline();
      if (!line) return 0;
      if (ExtractAlignmentFromGeodrinAlignment(b.alignment, &line->PLine, nullptr) != 1) {
        corridor_memory::DropPolyline(line);
        // An alignment that cannot be extracted is passed over and the rest still go in, whereas
        // running out of memory ends the read with 0 and leaves the alignments added so far in
        // data.
        continue;
      }
      CADObjectIdentifier identifier{};
      SetCADObjectIdfromObjectId(&identifier, b.alignment);
      cCorridorAlignment *alignment = data->AddAlignment(&identifier, line, GetAlignmentType(b.alignment));
      // Without an alignment record nothing has taken over the polyline, so it is dropped here.
      if (!alignment) {
        corridor_memory::DropPolyline(line);
        return 0;
      }
      ExtractAlignmentAndItsFeatureLinesFromGeodrinCorridor(corridor.get(), data, b.alignment, alignment);
    }
    return 1;
  });
  return result == 1 ? 1 : 0;
}

int32_t ExtractFeatureLineCodesFromGeodrinCorridor(const VdDbObjectId &corridorId, LinkedList *list) {
  return RunCivilRead(__FILE__, __LINE__, -1, [&]() -> int32_t {
    CivilOpen<GdCorridor> corridor(corridorId);
    if (!corridor.ok() || !list) return -1;
    // Codes are appended to what the list already holds, with a null id because a code is a text
    // and not a drawing object.
    for (const std::u16string &code : corridor->codes()) AppendNamedCadObject(list, code, VdDbObjectId::kNull, 0);
    return 1;
  });
}

int32_t ExtractFeatureLineCodesFromGeodrinCorridorBaselines(const VdDbObjectId &corridorId, LinkedList *list) {
  return RunCivilRead(__FILE__, __LINE__, -1, [&]() -> int32_t {
    CivilOpen<GdCorridor> corridor(corridorId);
    if (!corridor.ok() || !list) return -1;
    std::vector<std::u16string> listed;
    // Starting from the names already in the list lets several corridors be gathered into one list
    // without repeats. If it holds A and the baselines bring B, A and B, only one B is added. Just
    // the main feature lines are looked at.
    for (void *n = list->Head; n; n = RecordHeader(n)->Next) listed.push_back(HostsCharText(static_cast<NamedCadObject *>(n)->Name));
    const std::vector<GdBaseline> &baselines = corridor->baselines();
    for (auto b = baselines.rbegin(); b != baselines.rend(); ++b)
      for (const GdFeatureLineCollection &c : b->mainFeatureLines)
        if (!HoldsCode(listed, c.codeName)) {
          listed.push_back(c.codeName);
          AppendNamedCadObject(list, c.codeName, VdDbObjectId::kNull, 0);
        }
    return 1;
  });
}

// The answer is 1 when some collection, main or offset, carries a code that is missing from the
// corridor's own code list, and 0 when the codes agree or the corridor does not open. The search
// stops at the first such code.
int32_t TestFeatureLineCodesInGeodrinCorridor(const VdDbObjectId &corridorId) {
  const int32_t result = RunCivilRead(__FILE__, __LINE__, 0, [&]() -> int32_t {
    CivilOpen<GdCorridor> corridor(corridorId);
    if (!corridor.ok()) return 0;
    for (const GdBaseline &b : corridor->baselines()) {
      for (const GdFeatureLineCollection &c : b.mainFeatureLines)
        if (!HoldsCode(corridor->codes(), c.codeName)) return 1;
      for (const std::vector<GdFeatureLineCollection> &group : b.offsetFeatureLines)
        for (const GdFeatureLineCollection &c : group)
          if (!HoldsCode(corridor->codes(), c.codeName)) return 1;
    }
    return 0;
  });
  return result == 1 ? 1 : 0;
}

int32_t ListFeatureLineCodesFromGeodrinCorridor(const VdDbObjectId &corridorId) {
  const int32_t result = RunCivilRead(__FILE__, __LINE__, 0, [&]() -> int32_t {
    CivilOpen<GdCorridor> corridor(corridorId);
    if (!corridor.ok()) return 0;
    DisplayCADText(u"Corridor Feature Line Codes");
    for (const std::u16string &code : corridor->codes()) DisplayCADText(code.c_str());
    // The heading is shown even for a corridor without codes, but the result is then 0.
    return corridor->codes().empty() ? 0 : 1;
  });
  return result == 1 ? 1 : 0;
}

int32_t ListBaseLineNamesFromGeodrinCorridor(const VdDbObjectId &corridorId) {
  const int32_t result = RunCivilRead(__FILE__, __LINE__, 0, [&]() -> int32_t {
    CivilOpen<GdCorridor> corridor(corridorId);
    if (!corridor.ok()) return 0;
    DisplayCADText(u"Corridor Base Line Details");
    return corridor->baselines().empty() ? 0 : 1;
  });
  return result == 1 ? 1 : 0;
}

int32_t ExtractSurfacesFromGeodrinCorridor(const VdDbObjectId &corridorId, cCorridorData *) {
  const int32_t result = RunCivilRead(__FILE__, __LINE__, 0, [&]() -> int32_t {
    CivilOpen<GdCorridor> corridor(corridorId);
    return corridor.ok() && !corridor->corridorSurfaces().empty() ? 1 : 0;
  });
  return result == 1 ? 1 : 0;
}

int32_t DoesGeodrinCorridorNeedRebuilding(const VdDbObjectId &corridorId) {
  const int32_t result = RunCivilRead(__FILE__, __LINE__, 0, [&]() -> int32_t {
    CivilOpen<GdCorridor> corridor(corridorId);
    // 0 covers both an up-to-date corridor and one that does not open.
    return corridor.ok() && corridor->isOutOfDate() ? 1 : 0;
  });
  return result == 1 ? 1 : 0;
}

namespace {

// The feature lines of code along every baseline of the corridor (only those on alignment when it is
// given), from the last baseline. 1 when a baseline was read.
int32_t ExtractFeatureLinesOfBaselines(const VdDbObjectId &corridorId, const VdDbObjectId *alignment,
                                       const char16_t *code, double jointTolerance, LinkedList *list) {
  const int32_t result = RunCivilRead(__FILE__, __LINE__, 0, [&]() -> int32_t {
    CivilOpen<GdCorridor> corridor(corridorId);
    if (!corridor.ok() || !code || !list) return 0;
    int32_t found = 0;
    const std::vector<GdBaseline> &baselines = corridor->baselines();
    for (auto b = baselines.rbegin(); b != baselines.rend(); ++b) {
      // A null alignment pointer takes every baseline; a given one filters by id.
      if (alignment && b->alignment != *alignment) continue;
      // Reports that a baseline was read, not that lines came out, so a result of 1 can go with an
      // unchanged list.
      found = 1;
      ExtractFeatureLinesFromGeodrinCorridorBaseline(*b, code, jointTolerance, list);
    }
    return found;
  });
  return result == 1 ? 1 : 0;
}

}  // namespace

int32_t ExtractFeatureLinesFromGeodrinCorridor(const VdDbObjectId &corridor, const char16_t *code, const sPoint *,
                                               double, double jointTolerance, LinkedList *list) {
  return ExtractFeatureLinesOfBaselines(corridor, nullptr, code, jointTolerance, list);
}

int32_t ExtractFeatureLinesFromGeodrinCorridorAlignment(const VdDbObjectId &corridor, const VdDbObjectId &alignment,
                                                        const char16_t *code, const sPoint *, double,
                                                        double jointTolerance, LinkedList *list) {
  return ExtractFeatureLinesOfBaselines(corridor, &alignment, code, jointTolerance, list);
}

int32_t ExtractPLineFromGeodrinFeatureLine(const VdDbObjectId &, sPLine *) {
  return 0;  // extracting a civil feature line is not offered
}

int32_t FeatureLineSecectJig(const VdDbObjectId &corridor, const char16_t *) {
  yelmFeatureLineSelectJig jig;
  return jig.Jig(corridor);
}
