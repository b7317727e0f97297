// The wire format: messages survive a round trip; payloads and frames that are not exactly of
// their form are refused without reading past their bytes.
#include <gtest/gtest.h>

#include "platform/desktop/protocol.h"
#include "platform/desktop/wire.h"

namespace nb::desktop {
namespace {

// Builds desktop protocol values, encodes them and checks what comes back, first for single
// payloads and then for whole frames. A payload test feeds EncodePayload into DecodePayload, or
// hands the decoder bytes written by hand, and reads the optional result as accepted or refused. A
// frame test puts bytes into a FrameReader with Append and then asks Next for frames, so each
// reader's state lasts for the whole stream it is given.
TEST(WireTest, MessagesRoundTrip) {
  CreateWindowRequest create;
  create.hwnd = 0x10010;
  create.parent = 7;
  create.class_name = "QuillFamily5.0MdiFrame";
  // The explicit length of 8 keeps the zero byte and "nul"; built from the bare literal, the
  // string would stop after "with".
  create.caption = std::string("with\0nul", 8);
  create.style = 0x90000002u;
  create.rect = Rect{-5, 6, 700, 80};
  std::optional<CreateWindowRequest> back =
      DecodePayload<CreateWindowRequest>(EncodePayload(create));
  ASSERT_TRUE(back);
  EXPECT_EQ(back->hwnd, create.hwnd);
  EXPECT_EQ(back->class_name, create.class_name);
  EXPECT_EQ(back->caption, create.caption);
  EXPECT_EQ(back->style, create.style);
  EXPECT_EQ(back->rect.x, -5);
  EXPECT_EQ(back->rect.height, 80);

  SendKeysRequest keys;
  keys.keys = {KeyStroke{0x12, true, 0}, KeyStroke{'F', true, 'f'}, KeyStroke{'F', false, 0}};
  keys.notify_done = true;
  std::optional<SendKeysRequest> keys_back = DecodePayload<SendKeysRequest>(EncodePayload(keys));
  ASSERT_TRUE(keys_back);
  ASSERT_EQ(keys_back->keys.size(), 3u);
  EXPECT_EQ(keys_back->keys[1].character, 'f');
  EXPECT_FALSE(keys_back->keys[2].down);

  // All bits set in wparam and a negative lparam show up a field that is narrowed to 32 bits or
  // loses its sign.
  PostedEvent posted{5, 0x400, ~uint64_t{0}, -2};
  std::optional<PostedEvent> posted_back = DecodePayload<PostedEvent>(EncodePayload(posted));
  ASSERT_TRUE(posted_back);
  EXPECT_EQ(posted_back->wparam, ~uint64_t{0});
  EXPECT_EQ(posted_back->lparam, -2);

  // No bytes are the valid form of Empty, while SetClipboardRequest below must refuse them.
  EXPECT_TRUE(DecodePayload<Empty>({}));
}

struct BadPayload {
  const char* name;
  std::vector<uint8_t> bytes;
};

TEST(WireTest, MalformedPayloadsAreRefused) {
  std::vector<uint8_t> good = EncodePayload(SetClipboardRequest{"text"});
  std::vector<uint8_t> trailing = good;
  trailing.push_back(0);
  std::vector<uint8_t> truncated(good.begin(), good.end() - 1);
  // In the last case the length reads, low byte first, as 0x7FFFFFFF with a single byte behind it.
  const BadPayload cases[] = {
      {"empty", {}},
      {"truncated string", truncated},
      {"trailing byte", trailing},
      {"string longer than the payload", {0xFF, 0xFF, 0xFF, 0x7F, 'a'}},
  };
  for (const BadPayload& bad : cases)
    EXPECT_FALSE(DecodePayload<SetClipboardRequest>(bad.bytes)) << bad.name;

  // A bool is 0 or 1; a list cannot hold more elements than it has bytes.
  EXPECT_FALSE(DecodePayload<EnableWindowRequest>({1, 0, 0, 0, 2}));
  EXPECT_FALSE(DecodePayload<HandleListReply>({0xFF, 0xFF, 0xFF, 0xFF, 1, 0, 0, 0}));
  // A count of 2 is not more than the four bytes that follow, so this one has to fail while the
  // elements are read.
  EXPECT_FALSE(DecodePayload<SendKeysRequest>({2, 0, 0, 0, 0x12, 0, 1, 0}));
}

TEST(WireTest, FramesSplitAcrossReads) {
  std::vector<uint8_t> stream =
      EncodeFrame(kPostMessage, 9, EncodePayload(PostMessageRequest{1, 2, 3, 4}));
  const std::vector<uint8_t> second = EncodeFrame(kGetFocusState, 10, {});
  stream.insert(stream.end(), second.begin(), second.end());
  FrameReader reader;
  Frame frame;
  std::vector<Frame> frames;
  for (uint8_t byte : stream) {
    reader.Append(&byte, 1);
    // Next is called until it stops giving frames, since a caller can't know how many the last
    // bytes completed. Frame is reused, so a copy is stored.
    while (reader.Next(&frame) == FrameReader::State::kFrame)
      frames.push_back(frame);
  }
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_EQ(frames[0].type, kPostMessage);
  EXPECT_EQ(frames[0].request_id, 9u);
  EXPECT_TRUE(DecodePayload<PostMessageRequest>(frames[0].payload));
  EXPECT_EQ(frames[1].type, kGetFocusState);
  EXPECT_TRUE(frames[1].payload.empty());
  EXPECT_FALSE(reader.HasPartial());
}

TEST(WireTest, ImpossibleLengthsBreakTheStream) {
  const std::vector<std::vector<uint8_t>> cases = {
      {5, 0, 0, 0},  // shorter than type and request id
      {0, 0, 1, 0},  // 64 KiB: over the limit with the header
      {0xFF, 0xFF, 0xFF, 0xFF},
  };
  for (const std::vector<uint8_t>& bytes : cases) {
    FrameReader reader;
    reader.Append(bytes.data(), bytes.size());
    Frame frame;
    // Only the four length bytes were appended, so the reader must judge the length by itself and
    // not wait for a body.
    EXPECT_EQ(reader.Next(&frame), FrameReader::State::kMalformed);
  }
  // The limit counts the header too: a payload of kMaxFrame bytes gives an empty result, one
  // shorter by kFrameHeaderSize still fits.
  EXPECT_TRUE(EncodeFrame(kSetClipboard, 1, std::vector<uint8_t>(kMaxFrame)).empty());
  EXPECT_FALSE(
      EncodeFrame(kSetClipboard, 1, std::vector<uint8_t>(kMaxFrame - kFrameHeaderSize)).empty());
}

}  // namespace
}  // namespace nb::desktop
