/*
 * Tests the storage that video data passes through, from the growing buffer to frames, their pool
 * and the raw frame cache, along with the size estimates and format flag of the packet handlers.
 * Most limits are checked at the exact byte where behaviour changes, so the numbers depend on the
 * bounds and growth rule each buffer is built with.
 */
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include "media/buffers/frame_pool.h"
#include "media/buffers/raw_frame_cache.h"
#include "media/h264/h264_handler.h"
#include "media/h265/h265_handler.h"
#include "media/video/jpeg_handler.h"
#include "media/video/mpeg4_handler.h"
#include "rig.h"
#include "support/allocations.h"

namespace tolvik::test {
namespace {

MediaBuffer VideoBuffer() { return {"video", 0x40000, 0x400000, MediaBuffer::GrowthFactor{1.05F}}; }

Bytes Copy(ByteView bytes) { return {bytes.begin(), bytes.end()}; }

TEST(MediaBuffer, GrowsWithinItsLimitsAndKeepsItsBytes) {
  MediaBuffer buffer = VideoBuffer();
  EXPECT_EQ(buffer.Reserve(0), nullptr);
  buffer.GetBuffer(1)[0] = 42;

  // Growth takes the wanted size times 1.05, held between the two limits: 300,000 gives 315,000,
  // while 4,100,000 would give 4,305,000 and is cut to 4,194,304. A smaller request never shrinks
  // the buffer, and one above the maximum is granted only the maximum.
  const struct {
    size_t wanted, granted, capacity;
  } steps[] = {{100'000, 100'000, 262'144},       {262'144, 262'144, 262'144},
               {300'000, 300'000, 315'000},       {10, 10, 315'000},
               {4'100'000, 4'100'000, 4'194'304}, {SIZE_MAX, 4'194'304, 4'194'304}};
  for (const auto& step : steps) {
    EXPECT_EQ(buffer.GetBuffer(step.wanted).size(), step.granted);
    EXPECT_EQ(buffer.Capacity(), step.capacity);
    EXPECT_EQ(buffer.Data()[0], 42);
  }

  buffer.Release();
  EXPECT_EQ(buffer.Data(), nullptr);
  buffer.Reserve(1);
  EXPECT_EQ(buffer.Capacity(), 262'144U);

  MediaBuffer user_data("user data", 256, 0x10000, MediaBuffer::GrowthIncrement{256});
  // A fixed increment is added to the wanted size: 300 + 256 = 556.
  user_data.Reserve(300);
  EXPECT_EQ(user_data.Capacity(), 556U);
}

TEST(MediaBuffer, RoomThatIsNotUsedTakesNoMemory) {
  constexpr size_t kSize = 64 << 20;  // more than the heap would serve from memory used before
  MediaBuffer buffer("large", kSize, kSize, MediaBuffer::GrowthIncrement{0});
  const auto start = reinterpret_cast<uintptr_t>(buffer.Reserve(1));

  const size_t page = ::getpagesize();
  std::vector<unsigned char> pages(kSize / page);
  // mincore wants an address on a page boundary, so the start is rounded down. It fills one byte
  // for each page, whose lowest bit tells whether the page is resident.
  ASSERT_EQ(::mincore(reinterpret_cast<void*>(start / page * page), kSize, pages.data()), 0);
  const size_t resident = std::ranges::count_if(pages, [](int state) { return state & 1; });
  EXPECT_LT(resident, pages.size() / 4);
}

TEST(Storage, RunningOutOfMemoryIsReported) {
  MediaBuffer buffer = VideoBuffer();
  buffer.Reserve(1)[0] = 42;
  QS::VideoFrame frame(FrameType::kP);
  ASSERT_TRUE(frame.AppendNal(Bytes{1}, 0));
  RawFrameCache cache;
  ASSERT_TRUE(cache.Store(Bytes{1}));

  const OutOfMemory out_of_memory;
  // When growth fails, the old block stays with its bytes, and the caller gets its 262,144 instead
  // of 300,000.
  EXPECT_EQ(buffer.GetBuffer(300'000).size(), 262'144U);
  EXPECT_EQ(buffer.Data()[0], 42);
  EXPECT_FALSE(frame.AppendNal(Bytes(100), 0));
  // A failed allocation empties the whole frame, whereas a unit over the size limit is merely
  // skipped.
  EXPECT_EQ(frame.GetSize(), 0U);
  EXPECT_FALSE(cache.Store(Bytes(100)));
  EXPECT_TRUE(cache.empty());
}

TEST(VideoFrame, HoldsTwoMebibytesAndSkipsUnitsThatDoNotFit) {
  QS::VideoFrame frame(FrameType::kI);
  // Each unit gets a 4-byte start code: 2,097,149 + 4 is one byte over 2 MiB, and 2,097,148 + 4
  // fills it exactly.
  EXPECT_FALSE(frame.AppendNal(Bytes(2'097'149), 1));
  EXPECT_TRUE(frame.AppendNal(Bytes(2'097'148), 2));
  EXPECT_EQ(frame.GetSize(), 0x200000U);

  frame.Clear();
  EXPECT_TRUE(frame.AppendNal(Bytes{7}, 3));
  EXPECT_FALSE(frame.AppendNal(Bytes(2'097'148), 4));
  // Even the refused unit leaves its time stamp on the frame.
  EXPECT_EQ(frame.GetTimestamp(), 4U);
  EXPECT_TRUE(frame.AppendNal(Bytes{8, 9}, 5));
  EXPECT_EQ(Copy(frame.bytes()), AnnexB({{7}, {8, 9}}));
}

TEST(FramePool, HandsOutTheOldestFrameOfTheType) {
  FramePool pool;
  for (const uint64_t tag : {1, 2}) {
    FramePtr frame = MakeVideoFrame(FrameType::kI);
    frame->SetTag(tag);
    pool.Recycle(std::move(frame));
  }
  EXPECT_EQ(pool.Take(FrameType::kP)->GetFrameType(), FrameType::kP);
  // The third frame is a new one with tag 0, since only two were recycled; those keep their tags.
  for (const uint64_t tag : {1, 2, 0}) EXPECT_EQ(pool.Take(FrameType::kI)->GetTag(), tag);
}

TEST(PacketHandler, EstimatesTheBufferForItsCodec) {
  MediaBuffer buffer = VideoBuffer();
  // The estimate is a share of the pixel count, here 2,073,600 * 0.225, with 0.2 for H.265, 0.3
  // for JPEG and 0.375 for MPEG-4. Small or unknown sizes get a floor instead: 16 x 16 would give
  // only 96.
  EXPECT_EQ(H264PacketHandler(buffer).EstimateBufferSize(1920, 1080), 466'560U);
  EXPECT_EQ(H264PacketHandler(buffer).EstimateBufferSize(0, 0), 262'144U);
  EXPECT_EQ(ipcam::H265PacketHandler(buffer).EstimateBufferSize(1920, 1080), 414'720U);
  EXPECT_EQ(JpegPacketHandler(buffer).EstimateBufferSize(640, 480), 92'160U);
  EXPECT_EQ(Mpeg4PacketHandler(buffer).EstimateBufferSize(640, 480), 115'200U);
  EXPECT_EQ(Mpeg4PacketHandler(buffer).EstimateBufferSize(16, 16), 76'800U);
}

TEST(PacketHandler, MetadataPassesThroughAndANewNameIsAChangeOfFormat) {
  MediaBuffer buffer = VideoBuffer();
  MetadataPacketHandler handler(buffer);
  EXPECT_EQ(handler.GetCodecType(), CodecType::kMetadata);
  EXPECT_EQ(Held(buffer, Receive(handler, buffer, Bytes{1, 2, 3})), Bytes({1, 2, 3}));

  EXPECT_TRUE(handler.TakeFormatChanged());
  // This is the name the handler already has, so setting it again is no change.
  handler.SetCodecName("METADATA");
  EXPECT_FALSE(handler.TakeFormatChanged());
  handler.SetCodecName("VND.ONVIF.METADATA");
  EXPECT_TRUE(handler.TakeFormatChanged());
}

}  // namespace
}  // namespace tolvik::test
