// The runner's sender on the modem without a modem: what a send's end makes
// of the job, and the stages journalled before each line.
#include "queue/modem_sender.h"

#include <gtest/gtest.h>

#include <vector>

namespace beepline::queue {
namespace {

using page::RunEnd;

// One way a send can end, and the queue outcome it must give. The same end gives different
// outcomes depending on the two flags: kInterrupted is kPortHeld before the dial, kStopped after
// it, and kInterrupted once the codes have begun.
struct OutcomeRow {
  const char* name;
  RunEnd end;
  bool dialled;
  bool codesBegun;
  SendOutcome outcome;
};

// clang-format off
const OutcomeRow kOutcomeRows[] = {
    {"sent",                                RunEnd::kSent,         true,  true,  SendOutcome::kSent},
    {"held port",                           RunEnd::kPortHeld,     false, false, SendOutcome::kPortHeld},
    {"stopped before the dial",             RunEnd::kInterrupted,  false, false, SendOutcome::kPortHeld},
    {"stopped after the dial",              RunEnd::kInterrupted,  true,  false, SendOutcome::kStopped},
    {"stopped once the codes were let go",  RunEnd::kInterrupted,  true,  true,  SendOutcome::kInterrupted},
    {"dial's stage not journalled",         RunEnd::kNotRecorded,  false, false, SendOutcome::kNotDialled},
    {"codes' stage not journalled",         RunEnd::kNotRecorded,  true,  false, SendOutcome::kStopped},
    {"line failed before the dial",         RunEnd::kLineFailed,   false, false, SendOutcome::kModemSilent},
    {"line failed after the dial",          RunEnd::kLineFailed,   true,  false, SendOutcome::kNoCarrier},
    {"line failed once the codes went",     RunEnd::kLineFailed,   true,  true,  SendOutcome::kInterrupted},
};
// clang-format on

TEST(ModemSenderTest, TheEndOfASendIsTheQueuesOutcome) {
  for (const OutcomeRow& row : kOutcomeRows) {
    page::PageResult result;
    result.run.end = row.end;
    // The result has no flag for the dial here; a kDial step among the run's steps stands for it.
    // With kLineFailed and no codes begun, this step alone turns kModemSilent into kNoCarrier.
    if (row.dialled) result.run.steps.push_back({SendStep::kDial, {}, {}});
    EXPECT_EQ(OutcomeOf(result, row.codesBegun), row.outcome) << row.name;
  }
}

// Records the stages; refuses the one named.
class Stages final : public StageRecorder {
 public:
  bool Record(AttemptStage stage) override {
    // Noted before the answer is given, so a refused stage is in the list too.
    recorded.push_back(stage);
    return stage != refuse;
  }
  std::vector<AttemptStage> recorded;
  // Empty refuses nothing, since no stage equals an empty optional.
  std::optional<AttemptStage> refuse;
};

TEST(ModemSenderTest, EachStageIsJournalledBeforeItsLineOrTheLineDoesNotGo) {
  page::PageObserver told;
  {
    // Codes apart: the dial, then the code command.
    Stages stages;
    StagedObserver observer(told, stages);
    // A prefix line goes out without any stage being recorded.
    EXPECT_TRUE(observer.BeforeLine(SendStep::kPrefix, false));
    EXPECT_TRUE(stages.recorded.empty());
    EXPECT_TRUE(observer.BeforeLine(SendStep::kDial, false));
    EXPECT_FALSE(observer.CodesBegun());
    EXPECT_TRUE(observer.BeforeLine(SendStep::kCode, true));
    EXPECT_TRUE(observer.CodesBegun());
    EXPECT_EQ(stages.recorded,
              (std::vector<AttemptStage>{AttemptStage::kDialling, AttemptStage::kCodes}));
  }
  {
    // The codes inside the dial line: both stages before it.
    Stages stages;
    StagedObserver observer(told, stages);
    // The second argument says that the line carries the codes, so this one call must record two
    // stages, the dial's first.
    EXPECT_TRUE(observer.BeforeLine(SendStep::kDial, true));
    EXPECT_TRUE(observer.CodesBegun());
    EXPECT_EQ(stages.recorded,
              (std::vector<AttemptStage>{AttemptStage::kDialling, AttemptStage::kCodes}));
  }
  // With kDialling refused, the dial itself is held back and no code line is tried. With kCodes
  // refused, the dial goes and the code line is held back.
  for (const AttemptStage refused : {AttemptStage::kDialling, AttemptStage::kCodes}) {
    Stages stages;
    stages.refuse = refused;
    StagedObserver observer(told, stages);
    const bool dialGoes = observer.BeforeLine(SendStep::kDial, false);
    EXPECT_EQ(dialGoes, refused != AttemptStage::kDialling);
    if (dialGoes) {
      EXPECT_FALSE(observer.BeforeLine(SendStep::kCode, true));
    }
    // A refused stage must not count as codes begun: after a dial, OutcomeOf would then give
    // kInterrupted instead of kStopped for a stopped run.
    EXPECT_FALSE(observer.CodesBegun()) << StageName(refused);
  }
}

}  // namespace
}  // namespace beepline::queue
