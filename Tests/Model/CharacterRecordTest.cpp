// The character record around the face record: round trips, and damaged
// records that must fail cleanly with the stream at their end.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "App/CFile.h"
#include "CharacterTestSupport.h"
#include "Model/CModelFace.h"
#include "TestFiles.h"

using namespace Vaskel;

namespace {

class CharacterRecordTest : public CharacterTest {
protected:
    std::vector<uint8_t> saveRecord(CModelCharacter& character, int expected = 1)
    {
        {
            CFile out;
            EXPECT_EQ(out.open(path("record.bin"), 0, 1, 0), 0);
            EXPECT_EQ(character.serialize(out), expected);
        }
        return TestFiles::readBytes(path("record.bin"));
    }
    // Loads bytes (then one trailing marker word) into the character; the
    // result and where the stream stands afterwards.
    std::pair<int, uint32_t> loadRecord(CModelCharacter& character, const std::vector<uint8_t>& bytes)
    {
        TestFiles::writeBytes(path("record.bin"), bytes);
        CFile in(path("record.bin"));
        const int result = character.deserialize(in);
        return {result, in.getPosition()};
    }
    // A face in the middle of things: a queue, a blink, a voice-driven mouth.
    CModelCharacter* busyCharacter()
    {
        CModelCharacter* character = loadedCharacter();
        character->makeFace("a", "a1", "a2", "b2", "b1");
        character->setFace("a");
        character->addFace("a", 0);
        character->addFace("b", 250);
        character->addFace("LOOP", 0);
        for (int f = 0; f < 30; ++f) {
            frame(16);
            character->update();
            character->getFace()->updateLipSync(0.6f);
        }
        return character;
    }
};

void expectSameFace(const CModelFace& a, const CModelFace& b)
{
    EXPECT_EQ(a.getQueue().index, b.getQueue().index);
    EXPECT_EQ(a.getQueue().count, b.getQueue().count);
    EXPECT_EQ(a.getQueue().names, b.getQueue().names);
    EXPECT_EQ(a.getQueue().times, b.getQueue().times);
    EXPECT_EQ(a.getPairAFrom(), b.getPairAFrom());
    EXPECT_EQ(a.getPairATo(), b.getPairATo());
    EXPECT_EQ(a.getPairBTo(), b.getPairBTo());
    EXPECT_EQ(a.getCurrentName(), b.getCurrentName());
    EXPECT_EQ(a.getMouthWeight(), b.getMouthWeight());
    EXPECT_EQ(a.getMouthTarget(), b.getMouthTarget());
    EXPECT_EQ(a.getBlinkWeight(), b.getBlinkWeight());
    EXPECT_EQ(a.getNextBlinkInterval(), b.getNextBlinkInterval());
    EXPECT_EQ(a.isChanging(), b.isChanging());
    EXPECT_EQ(a.getQueueTimer(), b.getQueueTimer());
}

TEST_F(CharacterRecordTest, RoundTripRestoresTheFace)
{
    CModelCharacter* original = busyCharacter();
    const std::vector<uint8_t> bytes = saveRecord(*original);
    CModelCharacter* copy = loadedCharacter("copy");
    const auto [result, position] = loadRecord(*copy, bytes);
    EXPECT_EQ(result, 1);
    EXPECT_EQ(position, bytes.size());
    expectSameFace(*original->getFace(), *copy->getFace());
    original->release();
    copy->release();
}

TEST_F(CharacterRecordTest, WithoutAFaceTheRecordIsFramedButFails)
{
    auto* bare = new CModelCharacter("bare");
    const std::vector<uint8_t> bytes = saveRecord(*bare, 0);
    ASSERT_EQ(bytes.size(), 8u);  // end position and check word
    EXPECT_EQ(loadRecord(*bare, bytes), std::make_pair(0, 8u));

    // A good record read by a character without a face is skipped.
    CModelCharacter* busy = busyCharacter();
    const std::vector<uint8_t> full = saveRecord(*busy);
    EXPECT_EQ(loadRecord(*bare, full), std::make_pair(0, static_cast<uint32_t>(full.size())));
    busy->release();
    bare->release();
}

TEST_F(CharacterRecordTest, DamagedRecordsFailAtTheirEnd)
{
    CModelCharacter* busy = busyCharacter();
    const std::vector<uint8_t> good = saveRecord(*busy);
    const uint32_t end = static_cast<uint32_t>(good.size());
    // Check words sit where a word equals its own position.
    std::vector<uint32_t> checkWords;
    for (uint32_t at = 4; at + 4 <= end; at += 1) {
        uint32_t word = 0;
        std::memcpy(&word, good.data() + at, 4);
        if (word == at) checkWords.push_back(at);
    }
    ASSERT_GE(checkWords.size(), 43u);  // the character's and the face's 42

    CModelCharacter* target = loadedCharacter("target");
    for (uint32_t at : checkWords) {
        SCOPED_TRACE("check word at " + std::to_string(at));
        std::vector<uint8_t> bad = good;
        bad[at] ^= 0x40;
        EXPECT_EQ(loadRecord(*target, bad), std::make_pair(0, end));
        const CAddFace& queue = target->getFace()->getQueue();
        EXPECT_LE(queue.index, queue.count);
        EXPECT_LE(queue.count, queue.names.size());
        EXPECT_LE(queue.count, queue.times.size());
    }

    // List counts larger than the record: refused before anything is allocated.
    // The name list's count follows the face's third check word, the time list's its fourth.
    for (uint32_t countAt : {checkWords[3] + 4, checkWords[4] + 4}) {
        std::vector<uint8_t> bad = good;
        const uint32_t huge = 0x40000000;
        std::memcpy(bad.data() + countAt, &huge, 4);
        EXPECT_EQ(loadRecord(*target, bad), std::make_pair(0, end));
    }

    // A face record claiming an end far past the file: its size, not the
    // claimed end, bounds the name count.
    {
        // The face's end word is the last word before the name list whose
        // value lies past the name list, up to the record's end.
        uint32_t faceEndAt = 0;
        for (uint32_t at = 4; at < checkWords[3]; at += 4) {
            uint32_t word = 0;
            std::memcpy(&word, good.data() + at, 4);
            if (word > checkWords[3] && word <= end) faceEndAt = at;
        }
        ASSERT_NE(faceEndAt, 0u);
        std::vector<uint8_t> bad = good;
        const uint32_t farEnd = 0xFFFFFFF0u;
        const uint32_t count = 0x20000000u;
        std::memcpy(bad.data() + faceEndAt, &farEnd, 4);
        std::memcpy(bad.data() + checkWords[3] + 4, &count, 4);
        EXPECT_EQ(loadRecord(*target, bad).first, 0);
    }

    // Cut records: nothing read past what is there.
    for (uint32_t size = 0; size < end; size += 7) {
        SCOPED_TRACE("cut at " + std::to_string(size));
        EXPECT_EQ(loadRecord(*target, std::vector<uint8_t>(good.begin(), good.begin() + size)).first, 0);
    }
    busy->release();
    target->release();
}

}  // namespace
