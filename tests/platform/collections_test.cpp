// The collections' archive forms and the list, array and map behaviour the
// document code relies on.
#include <gtest/gtest.h>

#include "platform/mfc/afx.h"
#include "tools/docwriter/archive_writer.h"

// The five objects are read in the order in which they were written, because each Serialize goes
// on where the one before it stopped. One that took too much or too little would shift all that
// follows, and zero bytes left at the end shows that the last one stopped in the right place.
TEST(Collections, ArraysReadTheirArchiveForms) {
  docwriter::ArchiveWriter w;
  w.StringArray({"a", "", "\xE2\x82\xAC"});
  w.Count(2).Word(7).Word(0xFFFF);
  w.Count(1).Dword(0x12345678);
  // 70000 does not fit in a 16-bit count, so this array needs the longer form.
  w.Count(70000);
  for (int i = 0; i < 70000; ++i) w.Byte(static_cast<std::uint8_t>(i));
  w.Count(2).Point(1, 2).Point(-3, 4);
  CMemFile file(w.Data().data(), static_cast<UINT>(w.Size()));
  CArchive ar(&file, CArchive::load);
  CStringArray strings;
  CWordArray words;
  CDWordArray dwords;
  CByteArray bytes;
  CArray<CPoint> points;
  strings.Serialize(ar);
  words.Serialize(ar);
  dwords.Serialize(ar);
  bytes.Serialize(ar);
  points.Serialize(ar);
  ASSERT_EQ(strings.GetSize(), 3);
  EXPECT_EQ(strings[2], "\xE2\x82\xAC");
  EXPECT_EQ(words[1], 0xFFFF);
  EXPECT_EQ(dwords[0], 0x12345678u);
  ASSERT_EQ(bytes.GetSize(), 70000);
  // Byte i was written cut to eight bits, so element 300 holds 300 - 256 = 44.
  EXPECT_EQ(bytes[300], 300 % 256);
  EXPECT_EQ(points[1], CPoint(-3, 4));
  EXPECT_EQ(ar.GetBytesLeft(), 0u);
}

TEST(Collections, CountsBeyondTheBytesLeftAreRefusedBeforeAllocating) {
  docwriter::ArchiveWriter w;
  // The count promises almost 2^32 elements, but only four bytes follow it.
  w.Count(0xFFFFFFF0).Dword(1);
  for (int kind = 0; kind < 4; ++kind) {
    CMemFile file(w.Data().data(), static_cast<UINT>(w.Size()));
    CArchive ar(&file, CArchive::load);
    CStringArray s;
    CDWordArray d;
    CObList l;
    CObArray a;
    try {
      switch (kind) {
        case 0:
          s.Serialize(ar);
          break;
        case 1:
          d.Serialize(ar);
          break;
        case 2:
          l.Serialize(ar);
          break;
        default:
          a.Serialize(ar);
          break;
      }
      ADD_FAILURE() << kind;
    } catch (const CArchiveException& e) {
      EXPECT_EQ(e.m_cause, CArchiveException::endOfFile) << kind;
    }
  }
}

TEST(Collections, ListPositionsAndMapIteration) {
  CList<int> list;
  POSITION two = list.AddTail(2);
  list.AddHead(1);
  list.AddTail(4);
  list.InsertAfter(two, 3);
  std::vector<int> seen;
  // GetNext returns the element at p and moves p on; p becomes null after the last one, which ends
  // the loop.
  for (POSITION p = list.GetHeadPosition(); p;) seen.push_back(list.GetNext(p));
  EXPECT_EQ(seen, (std::vector<int>{1, 2, 3, 4}));
  list.RemoveAt(list.Find(3));
  EXPECT_EQ(list.GetCount(), 3);
  EXPECT_EQ(list.RemoveTail(), 4);
  // With 3 and 4 gone the list is 1, 2, and indexes count from zero.
  EXPECT_EQ(list.GetAt(list.FindIndex(1)), 2);

  CMapStringToPtr map;
  int a = 1, b = 2;
  map.SetAt("b", &b);
  // The keys go in as b, then a, but the iteration below expects a first.
  map["a"] = &a;
  void* v = nullptr;
  EXPECT_TRUE(map.Lookup("a", v));
  EXPECT_EQ(v, &a);
  EXPECT_FALSE(map.Lookup("c", v));
  std::vector<std::string> keys;
  for (POSITION p = map.GetStartPosition(); p;) {
    CString key;
    map.GetNextAssoc(p, key, v);
    keys.push_back(key.str());
  }
  EXPECT_EQ(keys, (std::vector<std::string>{"a", "b"}));
  EXPECT_TRUE(map.RemoveKey("a"));
  EXPECT_EQ(map.GetCount(), 1);
}

TEST(Collections, MemFileReadsWithinItsBytes) {
  const BYTE data[4] = {1, 2, 3, 4};
  CMemFile file(data, 4);
  BYTE out[8] = {};
  EXPECT_EQ(file.Read(out, 8), 4u);
  EXPECT_EQ(file.Read(out, 8), 0u);
  file.SeekToBegin();
  EXPECT_EQ(file.Seek(2, CFile::current), 2u);
  EXPECT_THROW(file.Seek(1, CFile::end), CFileException);
  EXPECT_THROW(file.Write(data, 1), CFileException);
  // The 400 bytes written are far more than 16, so the file must grow on the way.
  CMemFile grow(16);
  for (int i = 0; i < 100; ++i) grow.Write(data, 4);
  EXPECT_EQ(grow.GetLength(), 400u);
  EXPECT_EQ(grow.Detach().size(), 400u);
}
