// Stand-ins for the two outside services behind the junction's controlled entities, for the tests of the
// road markings, lane turn arrows, signs and road surface that hand objects to the host:
//   - ControlledEntityHost fills the host's MaintainControlledSubEntity slot: it records every request
//     (the record's values, its texts and its polyline copied, since the engine frees them after the
//     call), answers 1 and writes an identifier text into the request, or refuses (-1, nothing written)
//     the requests the test's predicate names.
//   - LinageSolutionProvider fills the user-interface module's GetLinageSolutionData slot: it records each
//     call and answers with the result and text the test sets, written as a provider may: up to the size
//     it was given, terminated only when there is room.
// Install() puts both in the block and resets them; the slots are the block's, so the fixture that owns
// the block clears them with it.
#pragma once
#include "clay/CLAY_STUBS.h"
#include "dwg/DWG_pline.h"
#include "inc/CADAlignmentControl.h"
#include "inc/GlobalVariables.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// One request as the host saw it.
struct RecordedControl {
  CADAlignmentControl record{};  // the values; its pointers are those of the call and not to be followed
  std::u16string name, blockFolder, solutionText;
  std::vector<sPoint> points;
  std::vector<double> bulges;
  bool hasPolyline = false, closed = false;
  void *entity = nullptr;
  int32_t mode = 0;
  void *context = nullptr;
  bool accepted = false;
  std::u16string identifier;  // what the host wrote back (empty when refused)
};

struct ControlledEntityHost {
  std::vector<RecordedControl> requests;
  // Requests the host refuses; none when empty.
  std::function<bool(const CADAlignmentControl &)> refuse;
  // The identifier text written for an accepted request; by default "entity <n>" with n counting the
  // accepted requests from 1. A text of 256 units or more is written without a terminator.
  std::function<std::u16string(const CADAlignmentControl &, int32_t accepted)> identifier;
  int32_t acceptedCount = 0;

  static ControlledEntityHost &Get() {
    static ControlledEntityHost host;
    return host;
  }
  static int32_t Maintain(void *entity, int32_t mode, void *context, CADAlignmentControl *control) {
    ControlledEntityHost &h = Get();
    RecordedControl r;
    r.entity = entity;
    r.mode = mode;
    r.context = context;
    if (control) {
      r.record = *control;
      if (control->Name) r.name = control->Name;
      if (control->BlockFolder) r.blockFolder = control->BlockFolder;
      r.solutionText.assign(control->SolutionText,
                            std::find(control->SolutionText, control->SolutionText + kCADControlTextUnits, u'\0'));
      if (control->Polyline) {
        r.hasPolyline = true;
        r.closed = control->Polyline->Closed != 0;
        for (const sPLineVertex *v = control->Polyline->GetFirstVertex(); v; v = v->Next) {
          r.points.push_back(v->Point);
          r.bulges.push_back(v->Bulge);
        }
      }
    }
    if (!control || (h.refuse && h.refuse(*control))) {
      h.requests.push_back(std::move(r));
      return -1;
    }
    ++h.acceptedCount;
    r.accepted = true;
    if (h.identifier) {
      r.identifier = h.identifier(*control, h.acceptedCount);
    } else {
      r.identifier = u"entity ";
      for (char c : std::to_string(h.acceptedCount)) r.identifier.push_back(char16_t(c));
    }
    const size_t n = std::min<size_t>(r.identifier.size(), kCADControlTextUnits);
    std::copy_n(r.identifier.begin(), n, control->IdentifierText);
    if (n < size_t(kCADControlTextUnits)) control->IdentifierText[n] = 0;
    h.requests.push_back(std::move(r));
    return 1;
  }
};

struct LinageSolutionProvider {
  struct Call {
    const MelbrinLinage *marking;
    int32_t solution, size, lineCode;
  };
  std::vector<Call> calls;
  int32_t result = 1;
  std::u16string text = u"[W=0.1]";
  // Line codes the solution has no data for (answered with 0, nothing written).
  std::vector<int32_t> noDataFor;

  static LinageSolutionProvider &Get() {
    static LinageSolutionProvider provider;
    return provider;
  }
  static int32_t Provide(MelbrinLinage *marking, int32_t solution, char16_t *out, int32_t size, int32_t lineCode) {
    LinageSolutionProvider &p = Get();
    p.calls.push_back({marking, solution, size, lineCode});
    if (std::find(p.noDataFor.begin(), p.noDataFor.end(), lineCode) != p.noDataFor.end()) return 0;
    if (out && size > 0) {
      const size_t n = std::min<size_t>(p.text.size(), size_t(size));
      std::copy_n(p.text.begin(), n, out);
      if (n < size_t(size)) out[n] = 0;
    }
    return p.result;
  }
};

// Both stand-ins, reset, into the block's slots.
inline void InstallControlledEntityStandIns(GlobalVariables *block) {
  ControlledEntityHost::Get() = ControlledEntityHost();
  LinageSolutionProvider::Get() = LinageSolutionProvider();
  GVSlot(block, SLOT_MaintainControlledSubEntity) = reinterpret_cast<void *>(&ControlledEntityHost::Maintain);
  GVSlot(block, SLOT_GetLinageSolutionData) = reinterpret_cast<void *>(&LinageSolutionProvider::Provide);
}
