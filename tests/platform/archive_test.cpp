// The archive reader against the docwriter: every framing case round-trips,
// and damaged or hostile archives end with an archive error, free every
// object the load made exactly once and never read past the data.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "archive_test_classes.h"
#include "platform/mfc/afx.h"
#include "tools/docwriter/archive_writer.h"

using archive_test::g_live;
using docwriter::ArchiveWriter;
using docwriter::ObjectRef;

namespace {

// A node record: name, value, link (or null), then the children.
ObjectRef Node(ArchiveWriter& w, const std::string& name, int value,
               std::optional<ObjectRef> link = {},
               const std::vector<ArchiveWriter::Record>& children = {}, const char* cls = "TNode") {
  // The record order has to match what TNode::Serialize reads: name, value, link, then the counted
  // children. Schema 1 is the number TNode and TDerived are registered with; another value would
  // end the load with badSchema. The returned reference carries the object's index, so later
  // records can link to it.
  return w.Object(cls, 1, [&](ArchiveWriter&) {
    w.String(name).Int32(value);
    if (link)
      w.Ref(*link);
    else
      w.Null();
    w.Count(static_cast<std::uint32_t>(children.size()));
    // Each child writes its complete object, tag included, inside the parent's record, so indices
    // are handed out depth first: a child's own descendants are numbered before its next sibling.
    for (const auto& c : children) c(w);
  });
}

// Loads from a heap copy of exactly the bytes, so an overread is caught.
std::unique_ptr<TNode> Load(const std::vector<std::uint8_t>& bytes) {
  std::unique_ptr<BYTE[]> copy(new BYTE[bytes.size() + 1]);
  std::copy(bytes.begin(), bytes.end(), copy.get());
  CMemFile file(copy.get(), static_cast<UINT>(bytes.size()));
  CArchive ar(&file, CArchive::load);
  // The unique_ptr takes over the root here, and Close then throws if the load left an object
  // without an owner. Since root is declared after ar and file, a throwing Close destroys the tree
  // first, then the archive, then the file.
  std::unique_ptr<TNode> root(ar.ReadOwned<TNode>(nullptr));
  ar.Close();
  return root;
}

// Gives the cause of the archive exception that ended the load, or -1 when the load succeeded. The
// tree from a successful load is a discarded temporary and is freed at once, so callers can check
// g_live straight after either outcome. Other exception types pass through to the test.
int LoadError(const std::vector<std::uint8_t>& bytes) {
  try {
    Load(bytes);
  } catch (const CArchiveException& e) {
    return e.m_cause;
  }
  return -1;
}

// The cast is unchecked. It relies on SerializeOwned having been given RUNTIME_CLASS(TNode), which
// refuses a child of another class during the load. The index must lie below GetCount(), so tests
// that could load fewer children assert the count first.
TNode* Child(TNode* n, int i) {
  return static_cast<TNode*>(n->children.GetAt(n->children.FindIndex(i)));
}

// A document with every kind of reference: nested creation, a self link, a
// back-reference, a second object of a known class and strings in all forms.
ArchiveWriter RichDocument() {
  ArchiveWriter w;
  // The root's index is worked out in advance because the child records below run while Node is
  // still writing the root, before it could return the root's reference.
  ObjectRef root{w.NextIndex() + 1};  // the class takes index 1, the root 2
  // The first child names NextIndex() as its link before it is written. TNode is already known by
  // then, so the child takes no class index and receives exactly that number, 3. The next children
  // become 4 and 5, class TDerived 6 and its object 7.
  Node(w, "root", 1, std::nullopt,
       {[&](ArchiveWriter&) { Node(w, "self", 2, ObjectRef{w.NextIndex()}); },
        [&](ArchiveWriter&) { Node(w, "back", 3, root); },
        [&](ArchiveWriter&) {
          // 300 characters exceed the 254 that a one-byte length can hold, so this name uses the
          // three-byte prefix. The name of the object nested in it has no Windows-1252 form and is
          // stored as UTF-16.
          Node(w, std::string(300, 'x'), 4, std::nullopt, {[&](ArchiveWriter&) {
                 Node(w, "\xE6\x97\xA5\xE6\x9C\xAC", 5, root, {}, "TDerived");
               }});
        }});
  return w;
}

}  // namespace

TEST(ArchivePrimitives, EveryWidthAndCountFormRoundTrips) {
  ArchiveWriter w;
  // Int16(-2) and Word(0xFFFE) write the same two bytes, so the reads into short and WORD below
  // show that signedness comes from the target type and not from the data.
  w.Byte(0xAB).Int16(-2).Word(0xFFFE).Int32(-100000).Dword(0xDEADBEEF).Float(1.5f).Double(-2.25);
  w.Bool(true).Bool(false).Byte(7).Rect(1, -2, 3, 4).Point(-5, 6).Size(7, 8);
  // Counts up to 0xFFFE fit one word. 0xFFFF is the escape value, so 0xFFFF itself and 70000 are
  // stored as that word followed by 32 bits; the list covers both sides of the limit.
  const std::uint32_t counts[] = {0, 1, 0xFFFE, 0xFFFF, 70000};
  for (auto c : counts) w.Count(c);

  CMemFile file(w.Data().data(), static_cast<UINT>(w.Size()));
  CArchive ar(&file, CArchive::load);
  BYTE b;
  short s;
  WORD wd;
  int i;
  DWORD d;
  float f;
  double db;
  bool t, fl, seven;
  CRect r;
  CPoint p;
  CSize sz;
  // The target types choose the operators, so they must follow the order of the writes above. One
  // wrong width would shift every value after it. The byte 7 is read into a bool on purpose.
  ar >> b >> s >> wd >> i >> d >> f >> db >> t >> fl >> seven >> r >> p >> sz;
  EXPECT_EQ(b, 0xAB);
  EXPECT_EQ(s, -2);
  EXPECT_EQ(wd, 0xFFFE);
  EXPECT_EQ(i, -100000);
  EXPECT_EQ(d, 0xDEADBEEFu);
  // 1.5 and -2.25 are exact in binary floating point, so plain equality is right here and for the
  // double.
  EXPECT_EQ(f, 1.5f);
  EXPECT_EQ(db, -2.25);
  EXPECT_TRUE(t);
  EXPECT_FALSE(fl);
  EXPECT_TRUE(seven);  // any non-zero byte is true
  EXPECT_EQ(r, CRect(1, -2, 3, 4));
  EXPECT_EQ(p, CPoint(-5, 6));
  EXPECT_EQ(sz, CSize(7, 8));
  for (auto c : counts) EXPECT_EQ(ar.ReadCount(), c);
  // Everything written has been consumed, so a further one-byte read has to throw instead of
  // leaving b with an old value.
  EXPECT_EQ(ar.GetBytesLeft(), 0u);
  EXPECT_THROW(ar >> b, CArchiveException);
}

TEST(ArchiveStrings, EveryLengthFormRoundTripsWithItsPrefix) {
  struct Case {
    std::uint32_t length;
    std::size_t prefix;
  };
  // Lengths up to 254 take one byte. From 255 the byte 0xFF and a word follow, three bytes in all.
  // From 65534 it is 0xFF, the word 0xFFFF and 32 bits, seven in all. 65534 cannot use the word
  // form because the word 0xFFFE marks UTF-16 text.
  const Case cases[] = {{0, 1}, {254, 1}, {255, 3}, {65533, 3}, {65534, 7}, {65535, 7}, {70000, 7}};
  for (const auto& c : cases) {
    std::string text(c.length, 'a');
    // A distinct last character exposes a string that is cut short or read from a shifted
    // position. The guard keeps length 0 from indexing before the start.
    if (c.length > 0) text[c.length - 1] = 'z';
    ArchiveWriter w;
    w.String(text);
    // The size check pins down the prefix form. The round trip alone would also pass if writer and
    // reader agreed on a wrong one.
    EXPECT_EQ(w.Size(), c.prefix + c.length) << c.length;
    CMemFile file(w.Data().data(), static_cast<UINT>(w.Size()));
    CArchive ar(&file, CArchive::load);
    CString s;
    ar >> s;
    EXPECT_EQ(s.str(), text) << c.length;
  }
}

TEST(ArchiveStrings, Utf16AndWindows1252DecodeToUtf8) {
  ArchiveWriter w;
  const std::string wide =
      "Gr\xC3\xBC\xC3\x9F \xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x8E\xB9";  // Grüß 日本 🎹
  w.String(wide);  // no Windows-1252 form: UTF-16
  // This text would fit 8 bits, so UTF-16 is requested explicitly to cover short text in that
  // form.
  w.String("caf\xC3\xA9", ArchiveWriter::Text::Utf16);
  w.String(std::string(300, 'u'), ArchiveWriter::Text::Utf16);  // long UTF-16 length form
  // These bytes are written without conversion. 0x80 and 0x9F differ between Windows-1252 and
  // Latin-1, and 0x81 has no Windows-1252 character, so it comes back as the control code of the
  // same number.
  w.AnsiBytes("\x80\x81\x9F\xE9\xFF");
  w.String("\xE2\x82\xAC \xC3\xA9");  // "€ é" fits 8 bits
  CMemFile file(w.Data().data(), static_cast<UINT>(w.Size()));
  CArchive ar(&file, CArchive::load);
  CString a, b, c, d, e;
  ar >> a >> b >> c >> d >> e;
  EXPECT_EQ(a.str(), wide);
  EXPECT_EQ(b.str(), "caf\xC3\xA9");
  EXPECT_EQ(c.str(), std::string(300, 'u'));
  EXPECT_EQ(d.str(), "\xE2\x82\xAC\xC2\x81\xC5\xB8\xC3\xA9\xC3\xBF");  // € U+0081 Ÿ é ÿ
  EXPECT_EQ(e.str(), "\xE2\x82\xAC \xC3\xA9");
  EXPECT_EQ(ar.GetBytesLeft(), 0u);
}

TEST(ArchiveStrings, StoringArchiveWritesWhatTheWriterWrites) {
  // The null pointer ends the list for the loop below.
  const char* texts[] = {"", "plain", "\xE2\x82\xAC", "\xE6\x97\xA5", nullptr};
  CMemFile out;
  ArchiveWriter w;
  {
    // The same values go to the archive and to the docwriter side by side, so a write added to one
    // needs its twin in the other or the final comparison fails.
    CArchive ar(&out, CArchive::store);
    for (int i = 0; texts[i]; ++i) {
      ar << CString(texts[i]);
      w.String(texts[i]);
    }
    ar << CString(std::string(70000, 'q'));
    w.String(std::string(70000, 'q'));
    ar.WriteCount(70000);
    w.Count(70000);
    ar << 5 << 2.5f;
    w.Int32(5).Float(2.5f);
    // Closing flushes what the archive still buffers into the memory file, which has to happen
    // before Detach takes the bytes out.
    ar.Close();
  }
  EXPECT_EQ(out.Detach(), w.Data());
}

TEST(ArchiveObjects, ReferencesResolveInEveryTagForm) {
  ArchiveWriter w = RichDocument();
  auto root = Load(w.Data());
  ASSERT_EQ(root->children.GetCount(), 3);
  TNode* self = Child(root.get(), 0);
  TNode* back = Child(root.get(), 1);
  TNode* big = Child(root.get(), 2);
  EXPECT_EQ(root->link, nullptr);
  EXPECT_EQ(self->link, self);  // index assigned before the record
  EXPECT_EQ(back->link, root.get());
  EXPECT_EQ(big->name.str(), std::string(300, 'x'));
  TNode* derived = Child(big, 0);
  EXPECT_EQ(derived->link, root.get());
  EXPECT_TRUE(derived->IsKindOf(RUNTIME_CLASS(TDerived)));
  EXPECT_TRUE(derived->IsKindOf(RUNTIME_CLASS(TNode)));
  EXPECT_FALSE(root->IsKindOf(RUNTIME_CLASS(TDerived)));
  EXPECT_EQ(derived->name.str(), "\xE6\x97\xA5\xE6\x9C\xAC");
  // Deleting the root deletes its children recursively. Links are not owned, so the self link and
  // the back-references cause no second delete, and the counter must come back to exactly zero.
  root.reset();
  EXPECT_EQ(g_live, 0);
}

TEST(ArchiveObjects, ObjectsCreatedInsideARecordGetLaterIndices) {
  // The root's child refers back to an object created inside the first
  // child's record (the far end of a wire), by the index it got there.
  ArchiveWriter w;
  // Filled in while the first child's record is written and read when the second child's record
  // runs. The lambdas capture it by reference, so this works only with the children in this order.
  ObjectRef inner;
  Node(w, "root", 0, std::nullopt,
       {[&](ArchiveWriter&) {
          Node(w, "a", 1, std::nullopt, {[&](ArchiveWriter&) { inner = Node(w, "far", 2); }});
        },
        [&](ArchiveWriter&) { Node(w, "b", 3, inner); }});
  EXPECT_EQ(inner.index, 4u);  // class 1, root 2, a 3, far 4
  auto root = Load(w.Data());
  EXPECT_EQ(Child(root.get(), 1)->link, Child(Child(root.get(), 0), 0));
}

TEST(ArchiveObjects, LongTagFormPastIndex0x7FFE) {
  // Child i gets index i + 3, after class 1 and root 2, so the plain children run from 3 to 40002
  // and cross 0x7FFF. After them come "late" at 40003, class TDerived at 40004, d1 at 40005 and d2
  // at 40006.
  constexpr int kChildren = 40000;
  ArchiveWriter w;
  std::vector<ObjectRef> refs;
  std::size_t classTagAt = 0;
  w.Object("TNode", 1, [&](ArchiveWriter&) {
    // The root's record is written by hand so its children can be produced in a loop. The count
    // must therefore be kept in step with that loop plus the three extra nodes after it.
    w.String("root").Int32(-1).Null().Count(kChildren + 3);
    for (int i = 0; i < kChildren; ++i) refs.push_back(Node(w, "", i));
    // A back-reference past 0x7FFF, a class whose index is past it, and a
    // second object of that class (the 32-bit class tag).
    Node(w, "late", kChildren, refs.back());
    Node(w, "d1", 1, refs[0], {}, "TDerived");
    // d2 starts with its class tag, so the current size is the offset of that tag.
    classTagAt = w.Size();
    // Element 0x7FFF - 3 has index 0x7FFF, the first that no longer fits a 16-bit tag because that
    // value announces the 32-bit form.
    Node(w, "d2", 2, refs[0x7FFF - 3], {}, "TDerived");  // index 0x7FFF
  });
  ASSERT_GT(refs.back().index, 0x7FFFu);
  EXPECT_EQ(w.Data()[classTagAt], 0xFF);  // 0x7FFF: a 32-bit tag follows
  EXPECT_EQ(w.Data()[classTagAt + 1], 0x7F);
  // The class has index 40004, or 0x9C44, and the top bit of the 32-bit tag marks a class. The tag
  // is 0x80009C44, stored low byte first as FF 7F 44 9C 00 80, which puts the class bit in the
  // sixth byte.
  EXPECT_EQ(w.Data()[classTagAt + 5] & 0x80, 0x80);
  auto root = Load(w.Data());
  ASSERT_EQ(root->children.GetCount(), kChildren + 3);
  TNode* late = Child(root.get(), kChildren);
  ASSERT_NE(late->link, nullptr);
  EXPECT_EQ(late->link->value, kChildren - 1);
  TNode* d2 = Child(root.get(), kChildren + 2);
  EXPECT_TRUE(d2->IsKindOf(RUNTIME_CLASS(TDerived)));
  EXPECT_EQ(d2->link, Child(root.get(), 0x7FFF - 3));  // class 1, root 2, children from 3
  root.reset();
  EXPECT_EQ(g_live, 0);
}

namespace {

// Stores one object graph and returns its bytes. A null root is allowed and yields the null tag.
// Close comes before Detach so that buffered bytes reach the file first.
std::vector<std::uint8_t> Store(const CObject* root) {
  CMemFile out;
  CArchive ar(&out, CArchive::store);
  ar.WriteObject(root);
  ar.Close();
  return out.Detach();
}

std::unique_ptr<TBoth> LoadBoth(const std::vector<std::uint8_t>& bytes) {
  CMemFile file(bytes.data(), static_cast<UINT>(bytes.size()));
  CArchive ar(&file, CArchive::load);
  std::unique_ptr<TBoth> root(ar.ReadOwned<TBoth>(nullptr));
  ar.Close();
  return root;
}

// Appends a child and hands its ownership to parent, whose destructor deletes it. Pass an object
// through child to add one of a derived class; without it a plain TBoth is made. The link is
// merely pointed to and must stay alive as long as it is used.
TBoth* AddChild(TBoth* parent, const char* name, int value, TBoth* link = nullptr,
                TBoth* child = nullptr) {
  TBoth* c = child ? child : new TBoth;
  c->name = name;
  c->value = value;
  c->link = link;
  parent->children.push_back(c);
  return c;
}

// Every stored object equals its loaded twin, links pointing at the twins.
void ExpectSameTree(const TBoth* a, const TBoth* b, std::map<const TBoth*, const TBoth*>& twin) {
  // The pair is recorded before the comparisons, so the map is filled in even where a value
  // differs.
  twin[a] = b;
  EXPECT_EQ(a->GetRuntimeClass(), b->GetRuntimeClass());
  EXPECT_EQ(a->name.str(), b->name.str());
  EXPECT_EQ(a->value, b->value);
  // A fatal failure leaves this call before the loop could index past the end of a shorter loaded
  // list.
  ASSERT_EQ(a->children.size(), b->children.size());
  for (std::size_t i = 0; i < a->children.size(); ++i)
    ExpectSameTree(a->children[i], b->children[i], twin);
}
// Runs as a second pass, once the map holds the whole tree, because a link may point to a node
// that the first pass reaches later. A link to an object outside the tree makes at() throw.
void ExpectSameLinks(const TBoth* a, std::map<const TBoth*, const TBoth*>& twin) {
  EXPECT_EQ(a->link ? twin.at(a->link) : nullptr, twin.at(a)->link) << a->name.str();
  for (const TBoth* c : a->children) ExpectSameLinks(c, twin);
}

}  // namespace

TEST(ArchiveStoring, ClassTagsAndReferencesHaveTheReadersForm) {
  // A root linking to itself, a child linking back to the root, a child of
  // a second class and a second object of the first class.
  TBoth root;
  root.name = "r";
  root.value = 1;
  root.link = &root;
  AddChild(&root, "c", 2, &root);
  AddChild(&root, "d", 3, nullptr, new TBothDerived);
  // Numbers are stored low byte first. Taking the root as an example: length 1 and 'r', value 1 in
  // four bytes, link tag 2 (its own index), child count 2. The tag 01 80 is 0x8001, the class bit
  // with class index 1. Objects and classes share one numbering, so the second class gets 4 after
  // object 3.
  const std::vector<std::uint8_t> expected = {
      0xFF, 0xFF, 0x01, 0x00, 0x05, 0x00, 'T',  'B',  'o',  't',  'h',  // new class, index 1
      0x01, 'r',  0x01, 0x00, 0x00, 0x00, 0x02, 0x00, 0x02, 0x00,       // root 2: self link
      0x01, 0x80, 0x01, 'c',  0x02, 0x00, 0x00, 0x00, 0x02, 0x00,       // class 1: object 3
      0x00, 0x00,                                                       // no children
      0xFF, 0xFF, 0x02, 0x00, 0x0C, 0x00, 'T',  'B',  'o',  't',  'h',
      'D',  'e',  'r',  'i',  'v',  'e',  'd',                      // class 4, schema 2
      0x01, 'd',  0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};  // object 5, null link
  const std::vector<std::uint8_t> stored = Store(&root);
  EXPECT_EQ(stored, expected);

  auto loaded = LoadBoth(stored);
  std::map<const TBoth*, const TBoth*> twin;
  ExpectSameTree(&root, loaded.get(), twin);
  ExpectSameLinks(&root, twin);
  // Storing the loaded tree again must give identical bytes, which also shows that loading keeps
  // the order of the children.
  EXPECT_EQ(Store(loaded.get()), stored);
  root.link = nullptr;
}

TEST(ArchiveStoring, LongTagsPastIndex0x7FFERoundTrip) {
  constexpr int kChildren = 40000;
  auto root = std::make_unique<TBoth>();
  root->name = "root";
  for (int i = 0; i < kChildren; ++i) AddChild(root.get(), "", i);
  // A back-reference past 0x7FFF, a class first stored past it and a second
  // object of that class (the 32-bit class tag).
  AddChild(root.get(), "late", kChildren, root->children.back());
  AddChild(root.get(), "d1", 1, root->children[0], new TBothDerived);
  // Indices run as in the reader's long-tag test: class 1, root 2, children from 3. Element 0x7FFF
  // - 3 therefore has index 0x7FFF and needs the long tag for its back-reference.
  AddChild(root.get(), "d2", 2, root->children[0x7FFF - 3], new TBothDerived);

  // The docwriter's record of the same tree, written tag by tag.
  ArchiveWriter w;
  // The value is 0 because the root above never sets one. The record is spelled out independently
  // of TBoth::Serialize, so the comparison below checks the bytes themselves and not just that
  // storing and loading agree.
  w.Object("TBoth", 1, [&](ArchiveWriter&) {
    w.String("root").Int32(0).Null().Count(kChildren + 3);
    std::vector<ObjectRef> refs;
    for (int i = 0; i < kChildren; ++i)
      refs.push_back(
          w.Object("TBoth", 1, [&](ArchiveWriter&) { w.String("").Int32(i).Null().Count(0); }));
    w.Object("TBoth", 1,
             [&](ArchiveWriter&) { w.String("late").Int32(kChildren).Ref(refs.back()).Count(0); });
    w.Object("TBothDerived", 2,
             [&](ArchiveWriter&) { w.String("d1").Int32(1).Ref(refs[0]).Count(0); });
    w.Object("TBothDerived", 2,
             [&](ArchiveWriter&) { w.String("d2").Int32(2).Ref(refs[0x7FFF - 3]).Count(0); });
  });
  const std::vector<std::uint8_t> stored = Store(root.get());
  EXPECT_EQ(stored, w.Data());

  auto loaded = LoadBoth(stored);
  std::map<const TBoth*, const TBoth*> twin;
  ExpectSameTree(root.get(), loaded.get(), twin);
  ExpectSameLinks(root.get(), twin);
  EXPECT_EQ(Store(loaded.get()), stored);
}

TEST(ArchiveStoring, SchemasNullsAndObjectsWithoutAnArchiveForm) {
  // A versionable class stores its schema number without the flag.
  TBothVersioned versioned;
  const std::vector<std::uint8_t> v = Store(&versioned);
  ASSERT_GE(v.size(), 4u);
  // Bytes 0 and 1 hold the new-class tag, and the schema word follows: 7, then a zero high byte,
  // which shows that the versionable flag was left out.
  EXPECT_EQ(v[2], 7);
  EXPECT_EQ(v[3], 0);
  EXPECT_EQ(Store(nullptr), (std::vector<std::uint8_t>{0, 0}));
  TPlain plain;
  CMemFile out;
  CArchive ar(&out, CArchive::store);
  try {
    // TPlain has a runtime class but no serial declaration, so the archive has no schema to store
    // for it and must refuse.
    ar.WriteObject(&plain);
    ADD_FAILURE();
  } catch (const CArchiveException& e) {
    EXPECT_EQ(e.m_cause, CArchiveException::badClass);
  }
  // The refused object above must not have taken an index, or index 1 would be valid here.
  EXPECT_THROW(ar.WriteObjectIndex(1), CArchiveException);  // nothing stored yet
}

// TVersioned is registered with its own schema 3, yet a stored 7 still reaches its Serialize. In
// 0x8002 the top bit is dropped and 2 is seen.
TEST(ArchiveSchemas, VersionableClassSeesAnyStoredSchemaOthersRefuseAForeignOne) {
  const struct {
    std::uint16_t stored;
    UINT seen;
  } cases[] = {{1, 1}, {2, 2}, {3, 3}, {7, 7}, {0x8002, 2}};
  for (const auto& c : cases) {
    ArchiveWriter w;
    w.Object("TVersioned", c.stored, [&](ArchiveWriter&) { w.Int32(42); });
    // Extra data behind the object. Close accepts unread bytes: 99 is left over each time, and at
    // schema 1 the 42 as well, since TVersioned reads its field from schema 2 on.
    w.Int32(99);
    CMemFile file(w.Data().data(), static_cast<UINT>(w.Size()));
    CArchive ar(&file, CArchive::load);
    std::unique_ptr<TVersioned> v(ar.ReadOwned<TVersioned>(nullptr));
    ar.Close();
    EXPECT_EQ(v->schema, c.seen);
    EXPECT_EQ(v->extra, c.seen >= 2 ? 42 : 0);
  }
  // TNode accepts exactly schema 1. Even 0x8001 is refused, so the top bit is not stripped for a
  // class that is not versionable.
  for (std::uint16_t stored : {0, 2, 0x8001}) {
    ArchiveWriter w;
    w.Object("TNode", stored, [&](ArchiveWriter&) { w.String("").Int32(0).Null().Count(0); });
    EXPECT_EQ(LoadError(w.Data()), CArchiveException::badSchema) << stored;
  }
  EXPECT_EQ(g_live, 0);
}

TEST(ArchiveRegistry, ClassesAreFoundByNameOnly) {
  EXPECT_EQ(CRuntimeClass::FromName("TNode"), RUNTIME_CLASS(TNode));
  // Lookup is case-sensitive and compares the whole name: neither another case nor a known name
  // with a letter added finds TNode.
  EXPECT_EQ(CRuntimeClass::FromName("tnode"), nullptr);
  EXPECT_EQ(CRuntimeClass::FromName("TNodeX"), nullptr);
  EXPECT_TRUE(RUNTIME_CLASS(TVersioned)->IsVersionable());
  EXPECT_EQ(RUNTIME_CLASS(TVersioned)->GetSchemaNumber(), 3u);
  EXPECT_FALSE(RUNTIME_CLASS(CObList)->IsSerializable());
}

namespace {

// Builds a document from tags and fields written by hand, including combinations that Node would
// not produce, and returns it by value so it can sit in a table.
ArchiveWriter Hostile(const std::function<void(ArchiveWriter&)>& body) {
  ArchiveWriter w;
  body(w);
  return w;
}

}  // namespace

TEST(ArchiveHostile, EachDamageEndsTheLoadWithItsCauseAndFreesEverything) {
  const auto leaf = [](ArchiveWriter& w) { Node(w, "leaf", 0); };
  const struct {
    const char* what;
    ArchiveWriter doc;
    int cause;
  } cases[] = {
      {"unknown class", Hostile([](ArchiveWriter& w) { w.NewClassTag("TNope", 1); }),
       CArchiveException::badClass},
      {"class name of 64 bytes",
       Hostile([](ArchiveWriter& w) { w.NewClassTag(std::string(64, 'T'), 1); }),
       CArchiveException::badClass},
      {"abstract class name", Hostile([](ArchiveWriter& w) { w.NewClassTag("CObList", 1); }),
       CArchiveException::badClass},
      {"back-reference to an unassigned index", Hostile([&](ArchiveWriter& w) {
         // The 5 stands where the link belongs. Class 1 and root 2 are the indices assigned so
         // far, so nothing answers to it.
         w.Object("TNode", 1, [&](ArchiveWriter&) { w.String("r").Int32(0).Tag16(5).Count(0); });
       }),
       CArchiveException::badIndex},
      {"back-reference to a class index", Hostile([&](ArchiveWriter& w) {
         // Index 1 exists but holds the class TNode, and a link has to name an object.
         w.Object("TNode", 1, [&](ArchiveWriter&) { w.String("r").Int32(0).Tag16(1).Count(0); });
       }),
       CArchiveException::badIndex},
      {"new object of an object index", Hostile([&](ArchiveWriter& w) {
         // 0x8002 asks for a new object of class 2, but index 2 is the root object and no class.
         w.Object("TNode", 1,
                  [&](ArchiveWriter&) { w.String("r").Int32(0).Null().Count(1).Tag16(0x8002); });
       }),
       CArchiveException::badIndex},
      {"long back-reference past the map", Hostile([&](ArchiveWriter& w) {
         w.Object("TNode", 1,
                  [&](ArchiveWriter&) { w.String("r").Int32(0).Tag32(0x12345).Count(0); });
       }),
       CArchiveException::badIndex},
      {"typed reference of the wrong class", Hostile([&](ArchiveWriter& w) {
         // The leaf loads correctly before the TOther fails the class check, so this case also
         // requires the children already read to be freed.
         w.Object("TNode", 1, [&](ArchiveWriter&) {
           w.String("r").Int32(0).Null().Count(2);
           leaf(w);
           w.Object("TOther", 1, nullptr);
         });
       }),
       CArchiveException::badClass},
      {"count larger than the bytes left", Hostile([&](ArchiveWriter& w) {
         w.Object("TNode", 1, [&](ArchiveWriter&) { w.String("r").Int32(0).Null().Count(100000); });
         leaf(w);
       }),
       CArchiveException::endOfFile},
      {"string longer than the bytes left", Hostile([](ArchiveWriter& w) {
         w.Object("TNode", 1, [&](ArchiveWriter&) { w.StringLength(0x7FFFFFF0).Bytes("abc", 3); });
       }),
       CArchiveException::endOfFile},
      {"UTF-16 string longer than the bytes left", Hostile([](ArchiveWriter& w) {
         // The length counts UTF-16 units: three need six bytes, and one unit of two bytes
         // follows.
         w.Object("TNode", 1, [&](ArchiveWriter&) { w.Utf16Marker().StringLength(3).Word('a'); });
       }),
       CArchiveException::endOfFile},
      {"64-bit count escape", Hostile([&](ArchiveWriter& w) {
         w.Object("TNode", 1, [&](ArchiveWriter&) {
           // A 32-bit count of 0xFFFFFFFF is itself an escape to a 64-bit count. The reader does
           // not take that form and reports it as genericException, not as running out of data.
           w.String("r").Int32(0).Null().Word(0xFFFF).Dword(0xFFFFFFFF);
         });
       }),
       CArchiveException::genericException},
      {"object owned twice", Hostile([&](ArchiveWriter& w) {
         // The second entry in the child list is a reference to the first child. Accepting it
         // would make the root's destructor delete the same node twice.
         w.Object("TNode", 1, [&](ArchiveWriter&) {
           w.String("r").Int32(0).Null().Count(2);
           ObjectRef a = Node(w, "a", 0);
           w.Ref(a);
         });
       }),
       CArchiveException::badIndex},
      {"object that owns its owner", Hostile([&](ArchiveWriter& w) {
         // The root is object 2, after its class. Its child lists it as a child in turn, a ring of
         // ownership in which destruction would come back to an object already being deleted.
         ObjectRef root{2};
         w.Object("TNode", 1, [&](ArchiveWriter&) {
           w.String("r").Int32(0).Null().Count(1);
           w.Object("TNode", 1,
                    [&](ArchiveWriter&) { w.String("c").Int32(0).Null().Count(1).Ref(root); });
         });
       }),
       CArchiveException::badIndex},
      {"object owning itself", Hostile([&](ArchiveWriter& w) {
         w.Object("TNode", 1, [&](ArchiveWriter&) {
           w.String("r").Int32(0).Null().Count(1).Ref(ObjectRef{2});
         });
       }),
       CArchiveException::badIndex},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(LoadError(c.doc.Data()), c.cause) << c.what;
    // The counter is not reset between cases. A leak leaves it positive and a second delete drives
    // it below zero, and the cases after it then fail as well.
    EXPECT_EQ(g_live, 0) << c.what;
  }
}

TEST(ArchiveHostile, BackReferenceOfTheWrongClassIsRefused) {
  ArchiveWriter w;
  // The class takes index 1 and the object 2. The reference then repeats index 2, so the class
  // check is exercised on an object that already exists rather than on a newly created one.
  ObjectRef other = w.Object("TOther", 1, nullptr);
  w.Ref(other);
  CMemFile file(w.Data().data(), static_cast<UINT>(w.Size()));
  {
    CArchive ar(&file, CArchive::load);
    std::unique_ptr<CObject> first(ar.ReadOwned<CObject>(nullptr));
    try {
      ar.ReadRef<TNode>();
      ADD_FAILURE();
    } catch (const CArchiveException& e) {
      EXPECT_EQ(e.m_cause, CArchiveException::badClass);
    }
  }
  EXPECT_EQ(g_live, 0);
}

TEST(ArchiveHostile, ADroppedObjectCannotBeReferencedAgain) {
  ArchiveWriter w;
  w.Object("TNode", 1, [&](ArchiveWriter&) { w.String("r").Int32(0).Null().Count(0); });
  // A second top-level read: a dropper that reads and deletes a node, then a
  // reference to that node.
  w.Object("TDropper", 1, [&](ArchiveWriter&) { Node(w, "gone", 0); });
  w.Ref(ObjectRef{5});  // class TNode 1, root 2, class TDropper 3, dropper 4, node 5
  std::vector<std::uint8_t> bytes = w.Data();
  CMemFile file(bytes.data(), static_cast<UINT>(bytes.size()));
  {
    CArchive ar(&file, CArchive::load);
    std::unique_ptr<TNode> root(ar.ReadOwned<TNode>(nullptr));
    std::unique_ptr<CObject> dropper(ar.ReadOwned<CObject>(nullptr));
    try {
      // Index 5 was assigned, but the dropper deleted its node during the load. The archive must
      // have forgotten the pointer, or this read would hand out freed memory.
      ar.ReadObject(nullptr);
      ADD_FAILURE() << "reference to a deleted object was accepted";
    } catch (const CArchiveException& e) {
      EXPECT_EQ(e.m_cause, CArchiveException::badIndex);
    }
  }
  EXPECT_EQ(g_live, 0);
}

TEST(ArchiveHostile, NestingBeyondTheLimitIsRefused) {
  // depth is the number of objects nested in one another, the root included, so the pair tests the
  // last accepted value and the first refused one.
  for (int depth : {CArchive::kMaxNesting, CArchive::kMaxNesting + 1}) {
    ArchiveWriter w;
    // A std::function captured by reference lets the lambda call itself. Every level but the
    // innermost announces one child and writes it inside its own record.
    std::function<void(int)> nest = [&](int level) {
      w.Object("TNode", 1, [&](ArchiveWriter&) {
        w.String("").Int32(level).Null().Count(level + 1 < depth ? 1 : 0);
        if (level + 1 < depth) nest(level + 1);
      });
    };
    nest(0);
    if (depth <= CArchive::kMaxNesting) {
      EXPECT_NO_THROW(Load(w.Data()));
    } else {
      EXPECT_EQ(LoadError(w.Data()), CArchiveException::genericException);
    }
    EXPECT_EQ(g_live, 0);
  }
}

TEST(ArchiveHostile, CutAtEveryOffsetFailsCleanly) {
  ArchiveWriter w = RichDocument();
  // Schema 2 makes this record carry four bytes, so the cuts also fall inside a second top-level
  // object.
  w.Object("TVersioned", 2, [&](ArchiveWriter&) { w.Int32(1); });  // trailing record
  const auto& full = w.Data();
  // Starts with an empty file and stops one byte short of the whole, so each cut loses at least
  // part of the last integer and the load cannot succeed.
  for (std::size_t n = 0; n < full.size(); ++n) {
    std::vector<std::uint8_t> cut(full.begin(), full.begin() + static_cast<long>(n));
    int cause = -1;
    try {
      CMemFile file(cut.data(), static_cast<UINT>(cut.size()));
      CArchive ar(&file, CArchive::load);
      std::unique_ptr<TNode> root(ar.ReadOwned<TNode>(nullptr));
      std::unique_ptr<TVersioned> v(ar.ReadOwned<TVersioned>(nullptr));
      ar.Close();
    } catch (const CArchiveException& e) {
      cause = e.m_cause;
    }
    EXPECT_EQ(cause, CArchiveException::endOfFile) << "cut at " << n;
    // Stops at the first leak, since the counter would stay wrong for all later cuts.
    ASSERT_EQ(g_live, 0) << "cut at " << n;
  }
}

TEST(ArchiveOwnership, AnObjectNobodyTookIsAnErrorAtClose) {
  ArchiveWriter w;
  Node(w, "orphan", 0);
  CMemFile file(w.Data().data(), static_cast<UINT>(w.Size()));
  {
    CArchive ar(&file, CArchive::load);
    TNode* p = nullptr;
    // Reading into a plain pointer creates the object but claims no ownership. Close reports that,
    // and the archive frees the node itself, so p must not be used or deleted afterwards.
    ar >> p;  // a reference nobody owns
    ASSERT_NE(p, nullptr);
    EXPECT_THROW(ar.Close(), CArchiveException);
  }
  EXPECT_EQ(g_live, 0);
}

TEST(ArchiveOwnership, ArchiveRefusesTheWrongDirection) {
  CMemFile out;
  {
    CArchive ar(&out, CArchive::store);
    TNode node;
    try {
      // TNode can only load: its Serialize calls RequireLoading, which throws on a storing
      // archive. The WriteObject call below fails for the same reason, although TNode has a class
      // tag to store.
      node.Serialize(ar);
      ADD_FAILURE();
    } catch (const CArchiveException& e) {
      EXPECT_EQ(e.m_cause, CArchiveException::writeOnly);
    }
    EXPECT_THROW(ar.ReadObject(nullptr), CArchiveException);
    EXPECT_THROW(ar.WriteObject(&node), CArchiveException);
  }
  ArchiveWriter w;
  w.Int32(1);
  CMemFile in(w.Data().data(), static_cast<UINT>(w.Size()));
  CArchive ar(&in, CArchive::load);
  try {
    ar << 5;
    ADD_FAILURE();
  } catch (const CArchiveException& e) {
    EXPECT_EQ(e.m_cause, CArchiveException::readOnly);
  }
}

TEST(ArchiveFiles, ReadsADiskFileAcrossBufferBoundaries) {
  ArchiveWriter w = RichDocument();
  w.String(std::string(10000, 'b'));
  std::string path = std::string(MV_BINARY_DIR) + "/archive_test_file.bin";
  ASSERT_TRUE(w.SaveTo(path));
  {
    CFile file(path.c_str(), CFile::modeRead | CFile::shareDenyNone);
    // The 256-byte buffer is smaller than the 300-character name and the 10000-character tail, so
    // both strings have to be put together from several refills.
    CArchive ar(&file, CArchive::load, 256);
    std::unique_ptr<TNode> root(ar.ReadOwned<TNode>(nullptr));
    CString tail;
    ar >> tail;
    ar.Close();
    EXPECT_EQ(root->children.GetCount(), 3);
    EXPECT_EQ(tail.GetLength(), 10000);
  }
  std::remove(path.c_str());
  CFile missing;
  CFileException error;
  // Open reports a failure through its return value and the exception object passed in, while the
  // constructor with a path throws.
  EXPECT_FALSE(missing.Open("/nonexistent/dir/file", CFile::modeRead, &error));
  EXPECT_EQ(error.m_cause, CFileException::fileNotFound);
  EXPECT_THROW(CFile("/nonexistent/x", CFile::modeRead), CFileException);
}
