// Module lookup ignores case; message boxes are recorded and answered from the queue.
#include "platform/win/WinMessageBox.h"
#include "platform/win/WinModule.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

// Looks up files in a real folder and answers message boxes without showing them. A lookup returns
// the full path in the spelling found on disk, or empty text when the file or the folder is
// missing. Message boxes are kept in a process-wide list, which the test clears before and after
// itself.
TEST(WinModuleTest, FindsAFileWhateverItsCase) {
  std::filesystem::path dir = std::filesystem::temp_directory_path() / "ostr_module_test";
  std::filesystem::create_directories(dir);
  std::ofstream(dir / "UI.dll") << "x";
  EXPECT_EQ(PlatformFindFileNoCase(dir.string(), "ui.DLL"), (dir / "UI.dll").string());
  EXPECT_EQ(PlatformFindFileNoCase(dir.string(), "other.dll"), "");
  EXPECT_EQ(PlatformFindFileNoCase((dir / "missing").string(), "UI.dll"), "");
  EXPECT_EQ(LoadLibraryW(u"no_such_module.vdx"), nullptr);
  EXPECT_FALSE(PlatformLastLoadError().empty());
  std::filesystem::remove_all(dir);
}

TEST(WinMessageBoxTest, RecordsAndAnswersFromTheQueue) {
  PlatformClearMessageBoxes();
  EXPECT_EQ(MessageBoxW(nullptr, u"first", u"Title", MB_OK), IDOK);
  EXPECT_EQ(MessageBoxW(nullptr, u"ask", u"Title", MB_YESNO), IDYES);
  // With nothing queued, a yes/no box answers IDYES; queuing IDNO therefore shows that the answer
  // came from the queue.
  PlatformQueueMessageBoxAnswer(IDNO);
  EXPECT_EQ(MessageBoxW(nullptr, u"ask again", u"Title", MB_YESNO | MB_ICONQUESTION), IDNO);
  ASSERT_EQ(PlatformMessageBoxes().size(), 3u);
  EXPECT_EQ(PlatformMessageBoxes()[2].text, u"ask again");
  EXPECT_EQ(PlatformMessageBoxes()[2].type, UINT(MB_YESNO | MB_ICONQUESTION));
  EXPECT_EQ(PlatformMessageBoxes()[2].answer, IDNO);
  PlatformClearMessageBoxes();
}

}  // namespace
