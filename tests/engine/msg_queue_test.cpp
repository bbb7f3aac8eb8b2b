// The message ring and the frame on one thread: byte forms, whole-or-nothing
// writes, readers held inside their message, waiting and overflow.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/conversion.h"
#include "engine/queues/msg_queue.h"

namespace {

// Takes the oldest message as raw bytes (handle, id, payload).
std::vector<uint8_t> TakeMessage(lock_free_fifo& q) {
  std::vector<uint8_t> out;
  if (!q.BeginRead()) return out;
  out.resize(q.UnreadInMessage());
  q.ReadBytes(out.data(), out.size());
  q.EndRead();
  return out;
}

bool SendBytes(lock_free_fifo& q, const std::vector<uint8_t>& bytes) {
  my_msg_que_output_stream s(&q);
  s.Write(bytes.data(), bytes.size());
  return s.Send();
}

}  // namespace

TEST(MsgFrame, HeadIdsAndTextForms) {
  EXPECT_EQ(MessageId("ppc"), static_cast<uint32_t>(FourCCToInt("ppc")));
  EXPECT_EQ(MessageId("noti"), static_cast<uint32_t>(FourCCToInt("noti")));

  lock_free_fifo q(256);
  {
    my_msg_que_output_stream s(&q, 0x01020304, kMsgPatchParamChange);
    ASSERT_TRUE(s.Send());
  }
  EXPECT_EQ(TakeMessage(q), (std::vector<uint8_t>{4, 3, 2, 1, 0, 'c', 'p', 'p'}));
  {
    my_msg_que_output_stream s(&q, 7, kMsgNotify);
    s << "ab";
    ASSERT_TRUE(s.Send());
  }
  EXPECT_EQ(TakeMessage(q), (std::vector<uint8_t>{7, 0, 0, 0, 'i', 't', 'o', 'n', 3, 0, 0, 0, 'a',
                                                  0, 'b', 0, 0, 0}));
  // Text round trip through UTF-16, surrogate pairs included.
  const std::string text = "G\xC3\xA4rtner \xF0\x9F\x8E\xB9";
  {
    my_msg_que_output_stream s(&q, 1, kMsgMetaData);
    s << text << int32_t{-5};
    s.WriteInt16(-2);
    s.WriteFloat(2.5f);
    ASSERT_TRUE(s.Send());
  }
  ASSERT_TRUE(q.BeginRead());
  my_msg_que_input_stream in(&q);
  EXPECT_EQ(in.ReadInt32(), 1);
  EXPECT_EQ(in.ReadUInt32(), kMsgMetaData);
  EXPECT_EQ(in.ReadText(), text);
  EXPECT_EQ(in.ReadInt32(), -5);
  EXPECT_EQ(in.ReadInt16(), -2);
  EXPECT_EQ(in.ReadFloat(), 2.5f);
  EXPECT_FALSE(in.Failed());
  q.EndRead();
}

TEST(MsgFrame, ReaderStopsAtTheEndOfItsMessage) {
  lock_free_fifo q(128);
  ASSERT_TRUE(SendBytes(q, {1, 2}));
  ASSERT_TRUE(SendBytes(q, {9, 9, 9, 9, 9}));
  ASSERT_TRUE(q.BeginRead());
  my_msg_que_input_stream in(&q);
  // Four bytes asked of a message of two: the two, then zeros, and failed.
  EXPECT_EQ(in.ReadInt32(), 0x0201);
  EXPECT_TRUE(in.Failed());
  q.EndRead();
  // A reader that leaves bytes unread does not shift the next message.
  ASSERT_TRUE(q.BeginRead());
  uint8_t b = 0;
  EXPECT_EQ(q.ReadBytes(&b, 1), 1u);
  q.EndRead();
  EXPECT_FALSE(q.HasMessage());

  // Hostile text counts fail the stream instead of reading on.
  for (int32_t count : {0, -1, 1000, 0x7FFFFFFF}) {
    std::vector<uint8_t> m(4);
    std::memcpy(m.data(), &count, 4);
    m.insert(m.end(), {'a', 0, 0, 0});
    memory_msg_stream s(m.data(), m.size());
    EXPECT_EQ(s.ReadText(), "") << count;
    EXPECT_TRUE(s.Failed()) << count;
  }
}

TEST(MsgQueue, WholeMessagesOrNothing) {
  lock_free_fifo q(64);  // 63 bytes: room for three frames of 4 + 15
  const std::vector<uint8_t> m(15, 0xAB);
  ASSERT_TRUE(SendBytes(q, m));
  ASSERT_TRUE(SendBytes(q, m));
  ASSERT_TRUE(SendBytes(q, m));
  EXPECT_EQ(q.UsedBytes(), 57);
  // Does not fit: dropped whole, counted, the others stay intact.
  EXPECT_FALSE(SendBytes(q, m));
  EXPECT_EQ(q.DroppedMessages(), 1);
  EXPECT_EQ(q.UsedBytes(), 57);
  // A message larger than the ring can ever hold is dropped at once.
  EXPECT_FALSE(SendBytes(q, std::vector<uint8_t>(100, 1)));
  EXPECT_EQ(q.DroppedMessages(), 2);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(TakeMessage(q), m);
  EXPECT_FALSE(q.HasMessage());

  // Wrapping around the end of the buffer keeps every byte.
  for (int i = 0; i < 200; ++i) {
    std::vector<uint8_t> v(static_cast<size_t>(1 + i % 20));
    for (size_t k = 0; k < v.size(); ++k) v[k] = static_cast<uint8_t>(i * 7 + k);
    ASSERT_TRUE(SendBytes(q, v)) << i;
    ASSERT_EQ(TakeMessage(q), v) << i;
  }
}

TEST(MsgQueue, OpenMessagesAreInvisibleAndNestedOnesRefused) {
  lock_free_fifo q(128);
  {
    my_msg_que_output_stream outer(&q, 5, kMsgInit);
    outer << int32_t{1};
    EXPECT_FALSE(q.HasMessage());  // not yet published
    {
      // A writer on the same thread while one is open: refused whole.
      my_msg_que_output_stream inner(&q, 6, kMsgNotify);
      inner << int32_t{99};
      EXPECT_FALSE(inner.Send());
    }
    outer << int32_t{2};
    EXPECT_TRUE(outer.Send());
  }
  {
    my_msg_que_output_stream abandoned(&q, 8, kMsgInit);
    abandoned << int32_t{3};
  }
  EXPECT_EQ(q.DroppedMessages(), 1);
  EXPECT_EQ(TakeMessage(q),
            (std::vector<uint8_t>{5, 0, 0, 0, 't', 'i', 'n', 'i', 1, 0, 0, 0, 2, 0, 0, 0}));
  EXPECT_FALSE(q.HasMessage());
}

namespace {
// A queue whose overflow action reads the oldest message on the writing
// thread, the way the GUI-to-DSP queue makes room.
class OverflowingQueue : public lock_free_fifo {
 public:
  using lock_free_fifo::lock_free_fifo;
  bool OnOverflow() override {
    ++overflows;
    if (!BeginRead()) return false;
    taken.resize(UnreadInMessage());
    ReadBytes(taken.data(), taken.size());
    EndRead();
    return true;
  }
  int overflows = 0;
  std::vector<uint8_t> taken;
};
}  // namespace

TEST(MsgQueue, FullQueueWaitsThenOverflows) {
  OverflowingQueue q(8);  // 7 bytes: a length word and 3 bytes
  q.SetWriterWait(2, 1);
  ASSERT_TRUE(SendBytes(q, {1, 2, 3}));
  EXPECT_EQ(q.UsedBytes(), 7);
  ASSERT_TRUE(SendBytes(q, {4, 5, 6}));  // waits, then the overflow makes room
  EXPECT_EQ(q.overflows, 1);
  EXPECT_EQ(q.taken, (std::vector<uint8_t>{1, 2, 3}));
  EXPECT_EQ(TakeMessage(q), (std::vector<uint8_t>{4, 5, 6}));
  EXPECT_EQ(q.DroppedMessages(), 0);
}
