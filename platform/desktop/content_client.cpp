// A process's side of windows' contents (content_client.h).
#include "platform/desktop/content_client.h"

#include "platform/desktop/client.h"

namespace nb::desktop {
namespace {

// Keeps at most `count` lines of at most kMaxContentLine bytes within `budget` bytes.
bool ClipLines(std::vector<std::string>& lines, std::size_t count, std::size_t& budget) {
  bool cut = false;
  if (lines.size() > count) {
    lines.resize(count);
    cut = true;
  }
  for (std::size_t i = 0; i < lines.size(); ++i) {
    std::string& line = lines[i];
    // The cut comes before the budget check, so the shared budget is charged with the shortened
    // length.
    if (line.size() > kMaxContentLine) {
      line.resize(kMaxContentLine);
      cut = true;
    }
    // The first line that does not fit ends the list, and shorter lines after it go too, so what
    // stays is an unbroken start of the list. With a budget of 10 and lines of 4, 8 and 1 bytes,
    // only the first stays and 6 bytes are left for the next list.
    if (line.size() > budget) {
      lines.resize(i);
      return true;
    }
    budget -= line.size();
  }
  return cut;
}

}  // namespace

WindowContent ClipContent(WindowContent content) {
  std::size_t budget = kMaxContentBytes;
  // Items draw on the budget first and the drawing gets the rest. The two results are kept apart
  // because joining the calls with || would leave the drawing unclipped whenever items were cut.
  const bool items_cut = ClipLines(content.items, kMaxContentItems, budget);
  const bool drawing_cut = ClipLines(content.drawing, kMaxDrawingLines, budget);
  content.truncated = content.truncated || items_cut || drawing_cut;
  return content;
}

Status PublishContent(const WindowContent& content) {
  Result<Connection*> connection = ProcessConnection();
  if (!connection.ok())
    return connection.error();
  // A kind beyond kContentDrawing is not clipped and comes back as the server's kInvalidParameter.
  Result<Empty> published = connection.value()->Call(PublishContentRequest{ClipContent(content)});
  if (!published.ok())
    return published.error();
  return Ok();
}

Result<ContentReply> ReadContent(uint32_t hwnd) {
  Result<Connection*> connection = ProcessConnection();
  if (!connection.ok())
    return connection.error();
  return connection.value()->Call(GetContentRequest{hwnd});
}

Status PostText(uint32_t hwnd, std::string_view text) {
  Result<Connection*> connection = ProcessConnection();
  if (!connection.ok())
    return connection.error();
  Result<Empty> posted = connection.value()->Call(PostTextRequest{hwnd, std::string(text)});
  if (!posted.ok())
    return posted.error();
  return Ok();
}

}  // namespace nb::desktop
