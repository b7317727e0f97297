// IsFileUndead, KillUndeadFile and KillUndeadApp against windows that an application process
// really created: a frame of class "QuillFamily5.0MdiFrame" with its "MDIClient", restored or
// minimized, with or without a document window, with or without a "Quillset" dialog showing.
// The program's peer asks; the answers, the keystrokes and the window order are checked.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "tests/supportlib/filter/desktop_session.h"

namespace nb::supportlib::testing {
namespace {

// The name has to match exactly, case included: the FrameClassInLowerCase row registers the same
// letters in lower case and expects no answer, handle 0 and no keys.
constexpr const char* kFrameClass = "QuillFamily5.0MdiFrame";

// How the frame's children are laid out.
enum class Layout {
  kNoFrame,
  kDocument,          // MDIClient with a document window
  kEmptyClient,       // MDIClient without children
  kNoClient,          // only a tool bar
  kClientAfterBar,    // a tool bar, then the MDIClient with a document
  kFirstClientEmpty,  // an empty MDIClient, then one with a document
};

// The window shown over the frame. The rows expect a popup of class "#32770" titled exactly
// "Quillset" to hold the keystrokes back. The last three values each differ from that in a single
// respect (child instead of popup, other class, other case in the title) and must not hold them
// back.
enum class Busy { kNo, kQuillset, kQuillsetChild, kOtherClassTitled, kOtherTitle };

// One row of the table, filled by position, so the order of the fields matters. The defaults
// describe an application that is not recognized: no answer, no keys, handle 0. Rows for other
// extensions therefore stop after the extension.
struct StuckCase {
  const char* name;
  Layout layout;
  bool minimized = false;
  Busy busy = Busy::kNo;
  const char* extension = "frm";
  const char* frame_class = kFrameClass;
  // Expected: -1/0 from IsFileUndead; the keys; whether the handle is the frame's.
  int32_t undead = 0;
  // Both key strings must be empty or both non-empty within a row, because the test derives the
  // expected window order after either call from this one alone.
  const char* file_keys = "";
  const char* app_keys = "";
  // Independent of the keys: the rows with a showing "Quillset" dialog expect the frame's handle
  // together with empty keys.
  bool answers_frame = false;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the row's name instead of
// a dump of the struct's bytes.
void PrintTo(const StuckCase& test, std::ostream* out) {
  *out << test.name;
}

class StuckApplicationTest : public DesktopTest, public ::testing::WithParamInterface<StuckCase> {
 protected:
  // The application's windows as the row describes them; the frame's handle (0 without one).
  uint32_t BuildApplication(Peer& application, const StuckCase& test) {
    // Nothing is registered either, so the class is unknown as well as the window. A row with this
    // layout must keep Busy::kNo, since a dialog would get 0 as its owner.
    if (test.layout == Layout::kNoFrame)
      return 0;
    // The class has to be registered before Create can use it. The check is an EXPECT because the
    // ASSERT macros return without a value and cannot be used in a function that returns a handle.
    EXPECT_EQ(application.Call(std::string("register ") + test.frame_class), "ok");
    const uint32_t frame =
        application.Create(test.frame_class, kOverlapped | kVisible, 0, 0, "Document1 - Quill");
    // The document is a child of the MDIClient and so a grandchild of the frame. That separates
    // "has a client" (answer 0) from "has a client with a document" (answer -1).
    const auto client = [&](bool with_document) {
      const uint32_t mdi = application.Create("MDIClient", kChild | kVisible, frame, 0, "-");
      if (with_document)
        application.Create("Static", kChild | kVisible, mdi, 0, "Document1");
    };
    switch (test.layout) {
      case Layout::kDocument:
        client(true);
        break;
      case Layout::kEmptyClient:
        client(false);
        break;
      case Layout::kNoClient:
        application.Create("Static", kChild | kVisible, frame, 0, "Tool bar");
        break;
      // The bar is created ahead of the client, so a search that looked at one child of the frame
      // would miss the document; the row still expects -1.
      case Layout::kClientAfterBar:
        application.Create("Static", kChild | kVisible, frame, 0, "Tool bar");
        client(true);
        break;
      // The second client does hold a document, yet the row expects 0: the answer comes from the
      // first client and the search does not go on to the next.
      case Layout::kFirstClientEmpty:
        client(false);
        client(true);
        break;
      // Handled by the early return; the label keeps the switch complete over the enum.
      case Layout::kNoFrame:
        break;
    }
    // Done after the children exist, and confirmed with a query, so that a row marked minimized
    // cannot run against a restored frame unnoticed.
    if (test.minimized) {
      EXPECT_EQ(application.Call("show " + std::to_string(frame) + " 6"), "ok");
      EXPECT_EQ(application.Call("iconic " + std::to_string(frame)), "iconic 1");
    }
    return frame;
  }

  // The frame is passed as the parent argument: for the popup styles Windows takes it as the
  // owner, for the child style as the real parent, which makes that window part of the frame's own
  // contents.
  void ShowBusyDialog(Peer& application, const StuckCase& test, uint32_t frame) {
    switch (test.busy) {
      case Busy::kNo:
        return;
      case Busy::kQuillset:
        application.Create("#32770", kPopup | kVisible, frame, 0, "Quillset");
        return;
      case Busy::kQuillsetChild:
        application.Create("#32770", kChild | kVisible, frame, 0, "Quillset");
        return;
      case Busy::kOtherClassTitled:
        application.Create("Static", kPopup | kVisible, frame, 0, "Quillset");
        return;
      case Busy::kOtherTitle:
        application.Create("#32770", kPopup | kVisible, frame, 0, "quillset");
        return;
    }
  }
};

// Gives the whole reply, for example "top 1234", so that callers compare text and need not parse
// the handle.
std::string Top(Peer& peer) {
  return peer.Call("top");
}

// Builds the reply expected from killfile and killapp, for example "result 0 keys []". The handle
// is signed here, which is why callers cast the frame's unsigned handle first.
std::string Answer(int32_t handle, const char* keys) {
  return "result " + std::to_string(handle) + " keys [" + keys + "]";
}

// Three processes take part: one owns the frame, one owns a window covering it, and the third
// asks. The window order can then show whether the asking process really brought a foreign frame
// forward.
TEST_P(StuckApplicationTest, AnswersAndKeystrokes) {
  const StuckCase& test = GetParam();
  Peer* application = StartPeer(false);
  Peer* other = StartPeer(false);
  Peer* program = StartPeer();
  ASSERT_TRUE(application && other && program);
  const uint32_t frame = BuildApplication(*application, test);
  // Another application's window above the frame, then the dialog (if any) above both.
  const uint32_t above = other->Create("Static", kPopup | kVisible, 0, 0, "Another application");
  ShowBusyDialog(*application, test, frame);
  // Read before the first question, so in rows that raise nothing the comparison after killfile
  // also shows that "undead" left the order alone.
  const std::string top_before = Top(*program);
  const int32_t frame_value = static_cast<int32_t>(frame);
  const int32_t handle = test.answers_frame ? frame_value : 0;
  const std::string extension = test.extension;

  EXPECT_EQ(program->CallForResult("undead " + extension), test.undead);

  // The program's buffer of spaces: set to the keys, or left alone for other extensions.
  const bool concerned = extension == "frm";
  // Three spaces mean an untouched buffer, which differs from a buffer set to the empty string, as
  // the rows with the dialog expect.
  const std::string file_keys = concerned ? test.file_keys : "   ";
  const std::string app_keys = concerned ? test.app_keys : "   ";
  // The frame comes to the top only if it was found and there are keys to send. With the dialog
  // showing, the handle is answered but the keys are "", so the order must stay as it was.
  const bool raises = test.answers_frame && file_keys[0] != '\0';
  EXPECT_EQ(program->Call("killfile " + extension + " ___"), Answer(handle, file_keys.c_str()));
  EXPECT_EQ(Top(*program), raises ? "top " + std::to_string(frame) : top_before);

  // killfile may have left the frame on top. Without covering it again, killapp could do nothing
  // and still pass the order check.
  EXPECT_EQ(program->Call("raise " + std::to_string(above)), "ok");
  const std::string top_between = Top(*program);
  EXPECT_EQ(program->Call("killapp " + extension + " ___"), Answer(handle, app_keys.c_str()));
  EXPECT_EQ(Top(*program), raises ? "top " + std::to_string(frame) : top_between);

  // Asking does not change what the application holds.
  EXPECT_EQ(program->CallForResult("undead " + extension), test.undead);
  // Being raised must not restore the frame: it is still iconic after both calls.
  if (test.minimized) {
    EXPECT_EQ(program->Call("iconic " + std::to_string(frame)), "iconic 1");
  }
}

// The last argument turns each row's name into the test's suffix, so names must be unique and made
// of letters and digits. Note that EmptyClient and NoClient expect 0 from "undead" but still a
// handle and keys: closing does not depend on a document being found.
INSTANTIATE_TEST_SUITE_P(
    Windows, StuckApplicationTest,
    ::testing::Values(StuckCase{"NoFrame", Layout::kNoFrame},
                      StuckCase{"Restored", Layout::kDocument, false, Busy::kNo, "frm", kFrameClass,
                                -1, "%fc", "%fx", true},
                      StuckCase{"Minimized", Layout::kDocument, true, Busy::kNo, "frm", kFrameClass,
                                -1, "% r%fc", "% r%fx", true},
                      StuckCase{"EmptyClient", Layout::kEmptyClient, false, Busy::kNo, "frm",
                                kFrameClass, 0, "%fc", "%fx", true},
                      StuckCase{"NoClient", Layout::kNoClient, true, Busy::kNo, "frm", kFrameClass,
                                0, "% r%fc", "% r%fx", true},
                      StuckCase{"ClientAfterToolBar", Layout::kClientAfterBar, false, Busy::kNo,
                                "frm", kFrameClass, -1, "%fc", "%fx", true},
                      StuckCase{"FirstClientDecides", Layout::kFirstClientEmpty, false, Busy::kNo,
                                "frm", kFrameClass, 0, "%fc", "%fx", true},
                      StuckCase{"QuillsetShowing", Layout::kDocument, false, Busy::kQuillset, "frm",
                                kFrameClass, -1, "", "", true},
                      StuckCase{"QuillsetShowingMinimized", Layout::kDocument, true,
                                Busy::kQuillset, "frm", kFrameClass, -1, "", "", true},
                      StuckCase{"QuillsetChildIsNoDialog", Layout::kDocument, false,
                                Busy::kQuillsetChild, "frm", kFrameClass, -1, "%fc", "%fx", true},
                      StuckCase{"QuillsetOfAnotherClass", Layout::kDocument, false,
                                Busy::kOtherClassTitled, "frm", kFrameClass, -1, "%fc", "%fx",
                                true},
                      StuckCase{"DialogTitledInLowerCase", Layout::kDocument, false,
                                Busy::kOtherTitle, "frm", kFrameClass, -1, "%fc", "%fx", true},
                      StuckCase{"FrameClassInLowerCase", Layout::kDocument, false, Busy::kNo, "frm",
                                "quillfamily5.0mdiframe", 0, "", "", false},
                      StuckCase{"OtherExtension", Layout::kDocument, false, Busy::kNo, "doc"},
                      StuckCase{"ExtensionInCapitals", Layout::kDocument, true, Busy::kNo, "FRM"},
                      StuckCase{"ExtensionWithDot", Layout::kDocument, false, Busy::kNo, ".frm"},
                      StuckCase{"EmptyExtension", Layout::kDocument, false, Busy::kNo, "-"},
                      StuckCase{"NullExtension", Layout::kDocument, false, Busy::kNo, "null"}),
    [](const ::testing::TestParamInfo<StuckCase>& row) { return std::string(row.param.name); });

using StuckApplicationBufferTest = DesktopTest;

// The null buffer is tried both without and with a frame, since looking up the handle and raising
// the window must work when there is nowhere to store the keys.
TEST_F(StuckApplicationBufferTest, WithoutAKeysBufferOnlyTheHandleIsAnswered) {
  Peer* application = StartPeer(false);
  Peer* program = StartPeer();
  ASSERT_TRUE(application && program);
  EXPECT_EQ(program->Call("killapp frm null"), "result 0 keys []");
  EXPECT_EQ(application->Call(std::string("register ") + kFrameClass), "ok");
  const uint32_t frame = application->Create(kFrameClass, kOverlapped | kVisible, 0, 0, "Quill");
  // Created after the frame and so above it; otherwise the last check would hold even if killfile
  // had raised nothing.
  application->Create("Static", kPopup | kVisible, 0, 0, "Above");
  EXPECT_EQ(program->Call("killfile frm null"), Answer(static_cast<int32_t>(frame), ""));
  EXPECT_EQ(Top(*program), "top " + std::to_string(frame));
}

}  // namespace
}  // namespace nb::supportlib::testing
