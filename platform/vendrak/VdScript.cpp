/*
** Command scripts of the host stand-in (see VdScript.h).
*/
#include "platform/vendrak/VdScript.h"

#include "platform/vendrak/VdEditor.h"
#include "platform/win/WinString.h"

namespace {

bool gQuit = false;

// A prompt named without its options and its colon.
std::u16string PromptName(const std::u16string &prompt) {
  std::u16string name = vdTrimmed(prompt.substr(0, prompt.find(u'[')));
  while (!name.empty() && name.back() == u':') name.pop_back();
  return vdTrimmed(name);
}

}  // namespace

VdStatus vdScriptRead(const std::string &bytes, std::vector<std::u16string> *lines, std::u16string *error) {
  std::u16string scratch;
  std::u16string &message = error ? *error : scratch;
  lines->clear();
  if (bytes.size() > kVdScriptMaxBytes) {
    message = u"the script is larger than 16 MiB";
    return Vd_eInvalidInput;
  }
  size_t start = 0, number = 0;
  while (start < bytes.size()) {
    size_t end = bytes.find_first_of("\r\n", start);
    if (end == std::string::npos) end = bytes.size();
    ++number;
    const std::string_view raw(bytes.data() + start, end - start);
    // Each byte sequence must decode, and decode to no NUL.
    const auto *p = reinterpret_cast<const unsigned char *>(raw.data());
    for (size_t i = 0; i < raw.size();) {
      uint32_t cp = 0;
      const size_t used = DecodeUtf8Char(p + i, raw.size() - i, &cp);
      if (used == 0 || cp == 0 || (cp == 0xFFFD && used == 1)) {
        message = WFormatString(u"line %zu is not UTF-8 text", number);
        lines->clear();
        return Vd_eInvalidInput;
      }
      i += used;
    }
    std::u16string line = Utf8ToUtf16(raw);
    if (line.size() > kVdScriptMaxLine) {
      message = WFormatString(u"line %zu is longer than %zu characters", number, kVdScriptMaxLine);
      lines->clear();
      return Vd_eInvalidInput;
    }
    if (line.empty() || line[0] != u';') lines->push_back(std::move(line));
    if (end < bytes.size() && bytes[end] == '\r' && end + 1 < bytes.size() && bytes[end + 1] == '\n') ++end;
    start = end + 1;
  }
  return Vd_eOk;
}

void vdScriptQuit() { gQuit = true; }

int32_t vdScriptRun(const std::vector<std::u16string> &lines) {
  std::deque<std::u16string> &queue = vdPromptAnswers();
  queue.assign(lines.begin(), lines.end());
  gQuit = false;
  int32_t code = 0;
  while (!queue.empty() && !gQuit) {
    const std::u16string name = vdTrimmed(queue.front());
    queue.pop_front();
    if (name.empty()) continue;
    const VdCommand *command = vdedRegCmds()->lookupCmd(name.c_str());
    if (!command) {
      // A byte-order mark (a second one, or one an editor put inside the script) is invisible where the
      // name is printed: it is named.
      if (name.find(u'\uFEFF') != std::u16string::npos) {
        std::u16string shown;
        for (char16_t c : name) shown += c == u'\uFEFF' ? std::u16string(u"<U+FEFF>") : std::u16string(1, c);
        vdutPrintf(u"Unknown command \"%ls\": it holds a byte-order mark (U+FEFF), which editors do not show.\n",
                   shown.c_str());
      } else {
        vdutPrintf(u"Unknown command \"%ls\".\n", name.c_str());
      }
      code = 2;
      break;
    }
    const VdCommand run = *command;  // the stack may change while it runs
    vdResetPromptOutcome();
    const VdStatus status = vdedRunCommand(run);
    std::u16string prompt, dialog;
    // The script has no line left for a prompt of the command: it was cut short, whatever the command
    // made of it (a drag ended by it keeps what it had, as Esc would).
    const bool cutShort = vdPromptRanOut(&prompt) && queue.empty();
    // A choice the script did not answer chose nothing: the command is left undone, and the line that
    // stood in the answer's place was meant for it.
    std::u16string choice, nextLine;
    bool choiceAtEnd = false;
    const bool choiceUnanswered = vdPromptChoiceUnanswered(&choice, &choiceAtEnd, &nextLine);
    if (cutShort) {
      vdutPrintf(u"The script ended while %ls was still asking \"%ls\".\n", name.c_str(), PromptName(prompt).c_str());
    } else if (choiceUnanswered && choiceAtEnd) {
      vdutPrintf(u"The script ended while %ls was still asking \"@%ls\".\n", name.c_str(), choice.c_str());
    } else if (choiceUnanswered) {
      vdutPrintf(u"%ls opened the dialog \"%ls\": the script gives no answer for it (a line \"@%ls ...\" is "
                 u"expected before \"%ls\").\n",
                 name.c_str(), choice.c_str(), choice.c_str(), vdTrimmed(nextLine).c_str());
    } else if (status != Vd_eOk && vdPromptDialogUnanswered(&dialog) && queue.empty()) {
      // A dialog found no line and kept its defaults, which the command could not work with.
      vdutPrintf(u"The script ended while %ls was still asking \"@%ls\".\n", name.c_str(), dialog.c_str());
    } else if (vdPromptCancelAnswered()) {
      // Esc ended the command: said, whether it kept what it had done (the run goes on) or failed (the
      // run stops below).
      vdutPrintf(u"%ls cancelled.\n", name.c_str());
    }
    // An answer the host could not take (said when it was refused) leaves the command short of what
    // the script meant, even when the command made something of it: the lines after it were meant for
    // its prompts, not to be run as commands.
    if (status != Vd_eOk || cutShort || choiceUnanswered || vdPromptAnswerRefused(nullptr)) {
      code = 2;
      break;
    }
    vdRunIdle();
  }
  queue.clear();
  gQuit = false;
  return code;
}

int32_t vdScriptTakeDialogLine(const char16_t *name, char16_t *values, int32_t chars) {
  if (values && chars > 0) values[0] = 0;
  std::deque<std::u16string> &queue = vdPromptAnswers();
  // A message box tells rather than asks: its default (OK) is its answer, and names nothing the command
  // still wanted.
  if (queue.empty() && name && WStrICmp(name, u"MsgBox") != 0) vdNoteDialogUnanswered(name);
  if (!name || !*name || queue.empty()) return 0;
  const std::u16string line = vdTrimmed(queue.front());
  if (line.empty() || line[0] != u'@') return 0;
  const size_t blank = line.find(u' ');
  const std::u16string named = line.substr(1, blank == std::u16string::npos ? std::u16string::npos : blank - 1);
  if (WStrICmp(named.c_str(), name) != 0) return 0;
  queue.pop_front();
  if (values && chars > 0 && blank != std::u16string::npos)
    WStrCpy(values, size_t(chars), vdTrimmed(line.substr(blank + 1)).substr(0, size_t(chars) - 1).c_str());
  return 1;
}

void vdScriptNoteUnansweredChoice(const char16_t *name) {
  const std::deque<std::u16string> &queue = vdPromptAnswers();
  vdNoteChoiceUnanswered(name, queue.empty(), queue.empty() ? std::u16string() : queue.front());
}
