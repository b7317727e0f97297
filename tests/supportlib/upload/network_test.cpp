// Tests of uploads over the real socket library against scripted servers on 127.0.0.1: the bytes
// that arrive, a refused connection, a reset, a server that closes while the upload is still
// sending, stalls bounded by the socket library's time-out, and a stall cancelled with Esc.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "supportlib/exports.h"
#include "supportlib/http/socket_layer.h"
#include "tests/platform/winsock/tcp_peer.h"
#include "tests/supportlib/upload/http_fixture.h"

namespace nb::supportlib::testing {
namespace {

using nb::testing::PeerConnection;
using nb::testing::TcpPeer;
using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

// Waits until flag is set or the bound passes.
void WaitUntil(const std::atomic<bool>& flag, milliseconds bound = milliseconds(20000)) {
  Clock::time_point deadline = Clock::now() + bound;
  while (!flag && Clock::now() < deadline)
    std::this_thread::sleep_for(milliseconds(5));
}

class NetworkUploadTest : public HttpTest {
 protected:
  int32_t Upload(uint16_t port, const std::string& content, const char* authorization = "") {
    return SendVXViaHTTP(Url(port, "/up/doc.vx").c_str(), LocalFile("doc.vx", content).c_str(),
                         authorization);
  }
  // One box whose text begins with prefix.
  void ExpectOneBoxStartingWith(const std::string& prefix) {
    std::vector<std::string> texts = BoxTexts();
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].rfind(prefix, 0), 0u) << texts[0];
  }
};

TEST_F(NetworkUploadTest, TheServerReceivesTheRequestByteForByte) {
  std::string content(48213, '\0');
  for (size_t i = 0; i < content.size(); ++i)
    content[i] = static_cast<char>(i % 253);
  TcpPeer peer({[&](PeerConnection& c) {
    peer.Record(c.ReadRequest());
    c.Send("HTTP/1.0 201 Created\r\nContent-Length: 0\r\n\r\n");
  }});
  EXPECT_EQ(Upload(peer.port(), content, "Basic dTpw"), 1);
  ASSERT_EQ(peer.received().size(), 1u);
  EXPECT_EQ(peer.received()[0],
            "PUT /up/doc.vx HTTP/1.0\r\nUser-agent: Nimbrel/2.0\r\nContent-length: 48213\r\n"
            "Authorization: Basic dTpw\r\n\r\n" +
                content);
  EXPECT_TRUE(platform_->boxes.empty());
  EXPECT_EQ(Sockets().module, nullptr);
}

TEST_F(NetworkUploadTest, BodiesOfOddSizesArriveWholeAndThenTheUploadHalfCloses) {
  // The server answers only once the upload has half-closed: without the half-close the
  // upload's receive runs into the socket library's bound and fails.
  setenv("NB_SOCKET_TIMEOUT_MS", "5000", 1);
  for (size_t size : {size_t{3 * 4096 + 17}, size_t{3 * 131072 + 17}, size_t{1}}) {
    SCOPED_TRACE(size);
    std::string content(size, '\0');
    for (size_t i = 0; i < size; ++i)
      content[i] = static_cast<char>((i * 31 + i / 4096) & 0xFF);
    TcpPeer peer({[&](PeerConnection& c) {
      peer.Record(c.ReadToEnd(milliseconds(30000)));
      c.Send("HTTP/1.0 201 Created\r\n\r\n");
    }});
    platform_->boxes.clear();
    EXPECT_EQ(Upload(peer.port(), content), 1);
    ASSERT_EQ(peer.received().size(), 1u);
    EXPECT_EQ(peer.received()[0],
              "PUT /up/doc.vx HTTP/1.0\r\nUser-agent: Nimbrel/2.0\r\n"
              "Content-length: " +
                  std::to_string(size) + "\r\n\r\n" + content);
    EXPECT_TRUE(platform_->boxes.empty());
  }
}

TEST_F(NetworkUploadTest, ARefusedConnectionNamesConnect) {
  EXPECT_EQ(Upload(nb::testing::UnusedPort(), "hello"), 0);
  EXPECT_EQ(BoxTexts(),
            std::vector<std::string>{"Error: connect(), host 127.0.0.1, error 10061: unknown"});
}

TEST_F(NetworkUploadTest, AResetNamesRecv) {
  TcpPeer peer({[&](PeerConnection& c) {
    c.ReadToEnd();  // the whole request, up to the upload's half-close: it waits for the answer
    c.Reset();
  }});
  EXPECT_EQ(Upload(peer.port(), "hello"), 0);
  EXPECT_EQ(BoxTexts(),
            std::vector<std::string>{"Error: recv(), host 127.0.0.1, error 10054: unknown"});
}

TEST_F(NetworkUploadTest, AServerThatClosesWhileTheBodyIsSentGivesAFailure) {
  // The server answers after the request's header and closes with the body unread: what the
  // upload sends after that meets a reset.
  TcpPeer peer({[&](PeerConnection& c) {
    c.ReadAtLeast(60, milliseconds(10000));
    c.Send("HTTP/1.0 413 Request Entity Too Large\r\n\r\n");
    c.Close();
  }});
  EXPECT_EQ(Upload(peer.port(), std::string(8 << 20, 'z')), 0);
  std::vector<std::string> texts = BoxTexts();
  ASSERT_EQ(texts.size(), 1u);
  const bool reset = texts[0].find("host 127.0.0.1, error 10054: unknown") != std::string::npos;
  EXPECT_TRUE(reset || texts[0] == "413 Request Entity Too Large") << texts[0];
  EXPECT_EQ(Sockets().module, nullptr);
}

TEST_F(NetworkUploadTest, AStalledServerFailsAfterTheBound) {
  setenv("NB_SOCKET_TIMEOUT_MS", "300", 1);
  std::atomic<bool> done{false};
  TcpPeer peer({[&](PeerConnection& c) {
    c.ReadRequest();
    WaitUntil(done);
  }});
  Clock::time_point before = Clock::now();
  EXPECT_EQ(Upload(peer.port(), "hello"), 0);
  EXPECT_GE(Clock::now() - before, milliseconds(250));
  done = true;
  EXPECT_EQ(BoxTexts(),
            std::vector<std::string>{"Error: recv(), host 127.0.0.1, error 10060: unknown"});
}

TEST_F(NetworkUploadTest, AServerThatNeverReadsFailsTheSendAfterTheBound) {
  setenv("NB_SOCKET_TIMEOUT_MS", "300", 1);
  std::atomic<bool> done{false};
  TcpPeer peer({[&](PeerConnection&) { WaitUntil(done); }});
  EXPECT_EQ(Upload(peer.port(), std::string(64 << 20, 's')), 0);
  done = true;
  EXPECT_EQ(BoxTexts(),
            std::vector<std::string>{"Error: send(), host 127.0.0.1, error 10060: unknown"});
}

TEST_F(NetworkUploadTest, EscPressedWhileASendWaitsCancelsItSilently) {
  // The server reads nothing, so a send of the body soon waits; Esc goes down once the key has
  // been asked often enough to be asked while the send waits. Without a check during the wait
  // the send would end only at the bound, with a "send" box.
  setenv("NB_SOCKET_TIMEOUT_MS", "60000", 1);
  std::atomic<bool> done{false};
  TcpPeer peer({[&](PeerConnection&) { WaitUntil(done, milliseconds(90000)); }});
  platform_->escape_down_from_read = 200;
  Clock::time_point before = Clock::now();
  EXPECT_EQ(Upload(peer.port(), std::string(64 << 20, 'e')), 0);
  EXPECT_LT(Clock::now() - before, milliseconds(30000));
  done = true;
  EXPECT_TRUE(platform_->boxes.empty());
  EXPECT_EQ(Sockets().module, nullptr);
}

TEST_F(NetworkUploadTest, EscHeldWhileTheServerStallsCancelsSilently) {
  std::atomic<bool> request_read{false};
  std::atomic<bool> closed{false};
  TcpPeer peer({[&](PeerConnection& c) {
    c.ReadRequest();
    request_read = true;
    // The client goes away without an answer: the read sees its close.
    c.ReadToEnd(milliseconds(20000));
    closed = true;
  }});
  platform_->escape_down_from_read = 1;  // up while the body is sent, down before the receive
  Clock::time_point before = Clock::now();
  EXPECT_EQ(Upload(peer.port(), "hello"), 0);
  EXPECT_LT(Clock::now() - before, milliseconds(10000));
  WaitUntil(closed);
  EXPECT_TRUE(closed);
  EXPECT_TRUE(platform_->boxes.empty());
}

}  // namespace
}  // namespace nb::supportlib::testing
