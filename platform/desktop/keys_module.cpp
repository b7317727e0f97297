// desktopd's keyboard: one queue of key events for the whole desktop, delivered in order to the
// window with the focus at the moment of delivery, one at a time (the owner's acknowledgement, or
// the time limit, lets the next one go), and the key state that GetAsyncKeyState reads, each
// key-down tied to the sender whose event it was.
#include <algorithm>

#include "platform/desktop/server_modules.h"

namespace nb::desktop::server {
namespace {

constexpr uint16_t kVkShift = 0x10;
constexpr uint16_t kVkControl = 0x11;
constexpr uint16_t kVkMenu = 0x12;
constexpr std::size_t kMaxQueuedKeys = 100000;

}  // namespace

// pressed_ holds keys put down by delivered events, held_ those put down by hold requests. Both
// map a key to the set of clients keeping it down, and emptied sets are erased, so the presence of
// an entry means down.
bool KeysModule::IsDown(uint16_t vk) const {
  return pressed_.count(vk) != 0 || held_.count(vk) != 0;
}

// Each holder counts once however often it asks. If two clients hold Shift and one lets go, Shift
// stays down until the other does too.
void KeysModule::Hold(uint16_t vk, uint32_t holder, bool down) {
  if (down) {
    held_[vk].insert(holder);
  } else if (auto held = held_.find(vk); held != held_.end()) {
    held->second.erase(holder);
    if (held->second.empty())
      held_.erase(held);
  }
}

void KeysModule::ReleaseEverywhere(uint16_t vk) {
  held_.erase(vk);
  pressed_.erase(vk);
}

void KeysModule::ReleasePressedBy(uint32_t sender) {
  for (auto pressed = pressed_.begin(); pressed != pressed_.end();) {
    pressed->second.erase(sender);
    if (pressed->second.empty())
      pressed = pressed_.erase(pressed);
    else
      ++pressed;
  }
}

// The release waits its turn behind the sender's queued keys. Done at once, it would be undone by
// a key-down of that sender still in the queue, which would then stay pressed.
void KeysModule::QueueRelease(uint32_t sender) {
  const bool has_queued = std::any_of(queue_.begin(), queue_.end(),
                                      [sender](const Pending& p) { return p.sender == sender; });
  if (!has_queued) {
    ReleasePressedBy(sender);
    return;
  }
  Pending release;
  release.sender = sender;
  release.release_sender = true;
  queue_.push_back(release);
}

void KeysModule::QueueKeys(ClientConn& client, const Frame& frame) {
  std::optional<SendKeysRequest> request = context_.Decode<SendKeysRequest>(client, frame);
  if (!request)
    return;
  // Tested before anything is queued, so a batch is taken whole or not at all. With 99990 keys
  // queued, 10 more fit and 11 are refused.
  if (queue_.size() + request->keys.size() > kMaxQueuedKeys) {
    context_.ReplyError(client, frame, 8);  // not enough memory
    return;
  }
  const uint32_t batch = next_batch_++;
  for (std::size_t i = 0; i < request->keys.size(); ++i) {
    Pending pending;
    pending.sequence = next_sequence_++;
    if (next_sequence_ == 0)
      next_sequence_ = 1;
    pending.key = request->keys[i];
    pending.batch = batch;
    pending.sender = client.id;
    pending.last_of_batch = i + 1 == request->keys.size();
    pending.notify_done = request->notify_done;
    queue_.push_back(pending);
  }
  // The reply goes out before DeliverNext, which can finish the whole batch at once when no window
  // has the focus; the sender thus learns the batch number before its KeysDoneEvent.
  context_.ReplyOk(client, frame, ValueReply{batch});
  // An empty batch has no last key whose completion would report it, so it is reported here.
  if (request->keys.empty() && request->notify_done)
    context_.Send(client, KeysDoneEvent{batch, kOk});
  DeliverNext();
}

void KeysModule::OnMessage(ClientConn& client, const Frame& frame) {
  switch (frame.type) {
    case kSendKeys:
      QueueKeys(client, frame);
      return;
    case kKeyAck: {
      std::optional<KeyAckRequest> note = context_.Decode<KeyAckRequest>(client, frame);
      if (!note)
        return;
      // A late acknowledgement (after the time limit) is simply too late.
      if (awaiting_ && awaiting_->sequence == note->sequence && awaiting_client_ == client.id)
        Finish();
      return;
    }
    case kHoldKey: {
      std::optional<HoldKeyRequest> request = context_.Decode<HoldKeyRequest>(client, frame);
      if (!request)
        return;
      // Holds act at once, ahead of keys still waiting in the queue.
      Hold(request->vk, client.id, request->down);
      context_.ReplyOk(client, frame, Empty{});
      return;
    }
    case kHoldKeyForDesktop: {
      std::optional<HoldKeyForDesktopRequest> request =
          context_.Decode<HoldKeyForDesktopRequest>(client, frame);
      if (!request)
        return;
      // Pressing adds one holder that is not the asking client, but releasing clears every holder
      // and every press of the key.
      if (request->down)
        Hold(request->vk, kDesktopHolder, true);
      else
        ReleaseEverywhere(request->vk);
      context_.ReplyOk(client, frame, Empty{});
      return;
    }
    case kReleaseKeys: {
      if (!context_.Decode<ReleaseKeysRequest>(client, frame))
        return;
      QueueRelease(client.id);
      context_.ReplyOk(client, frame, Empty{});
      DeliverNext();
      return;
    }
    case kGetKeyState: {
      std::optional<GetKeyStateRequest> request =
          context_.Decode<GetKeyStateRequest>(client, frame);
      if (!request)
        return;
      context_.ReplyOk(client, frame, ValueReply{IsDown(request->vk) ? 1u : 0u});
      return;
    }
    default:
      context_.Drop(client, "unknown key message type " + std::to_string(frame.type));
  }
}

// Runs until a key is out with an owner or the queue is empty. Key state changes here and not when
// keys are queued, so it follows the order of delivery.
void KeysModule::DeliverNext() {
  while (!awaiting_ && !queue_.empty()) {
    Pending next = queue_.front();
    queue_.pop_front();
    if (next.release_sender) {
      ReleasePressedBy(next.sender);
      continue;
    }
    // Read before the state changes: for down, down, up of one key, only the second and third
    // events carry kKeyWasDown.
    const bool was_down = IsDown(next.key.vk);
    if (next.key.down) {
      pressed_[next.key.vk].insert(next.sender);
    } else if (auto pressed = pressed_.find(next.key.vk); pressed != pressed_.end()) {
      // A key-up ends only its own sender's press; the key stays down while another sender or a
      // holder has it.
      pressed->second.erase(next.sender);
      if (pressed->second.empty())
        pressed_.erase(pressed);
    }
    // Set before the owner is looked up, because Complete works from awaiting_ even for a key that
    // goes nowhere.
    awaiting_ = next;
    const uint32_t target = station_.KeyTarget();
    const WindowRecord* window = target == 0 ? nullptr : station_.Find(target);
    ClientConn* owner = window == nullptr ? nullptr : context_.FindClient(window->client_id);
    if (owner == nullptr) {
      // Complete and not Finish, since Finish would call DeliverNext again and nest one level
      // deeper for every key without a target.
      Complete();  // nobody has the focus: the key goes nowhere, its state still counts
      continue;
    }
    // Modifiers are read after the change, so a Shift key-down carries kKeyShiftDown itself and
    // the key-up that ends the last hold on Shift does not.
    uint32_t flags = 0;
    if (IsDown(kVkMenu))
      flags |= kKeyAltDown;
    if (IsDown(kVkControl))
      flags |= kKeyCtrlDown;
    if (IsDown(kVkShift))
      flags |= kKeyShiftDown;
    if (was_down)
      flags |= kKeyWasDown;
    awaiting_client_ = owner->id;
    context_.Send(*owner, KeyEvent{next.sequence, target, next.key, flags});
    const uint32_t sequence = next.sequence;
    ack_timer_ = context_.AddTimer(Clock::now() + kKeyAckLimit, [this, sequence] {
      // Cleared first so that Complete does not cancel the timer that is just firing.
      ack_timer_ = 0;
      if (awaiting_ && awaiting_->sequence == sequence) {
        context_.Log("key event " + std::to_string(sequence) +
                     " not acknowledged in time; going on");
        // Must come before Finish, which reads the set when this key is the last of its batch.
        timed_out_batches_.insert(awaiting_->batch);
        Finish();
      }
    });
  }
}

void KeysModule::Finish() {
  Complete();
  DeliverNext();
}

void KeysModule::Complete() {
  if (!awaiting_)
    return;
  // Copied because the reset on the next line destroys the original.
  const Pending done = *awaiting_;
  awaiting_.reset();
  awaiting_client_ = 0;
  if (ack_timer_ != 0) {
    context_.CancelTimer(ack_timer_);
    ack_timer_ = 0;
  }
  if (!done.last_of_batch)
    return;
  // Erasing both tests and clears the mark, also when no notice is wanted, so marks do not pile
  // up. If the second of three keys timed out, the third one's completion reports kTimedOut for
  // the batch.
  const bool timed_out = timed_out_batches_.erase(done.batch) != 0;
  if (done.notify_done) {
    if (ClientConn* sender = context_.FindClient(done.sender))
      context_.Send(*sender, KeysDoneEvent{done.batch, timed_out ? kTimedOut : kOk});
  }
}

void KeysModule::OnClientGone(ClientConn& client) {
  // Holds end at once, unlike presses, which last until the client's queued keys have been
  // delivered.
  for (auto held = held_.begin(); held != held_.end();) {
    held->second.erase(client.id);
    if (held->second.empty())
      held = held_.erase(held);
    else
      ++held;
  }
  // Keys it queued are still typed (deskctl keys --no-wait exits at once); then its presses end.
  QueueRelease(client.id);
  // A key waiting on the departed client would otherwise block the queue until the time limit.
  if (awaiting_ && awaiting_client_ == client.id)
    Finish();
  else
    DeliverNext();
}

}  // namespace nb::desktop::server
