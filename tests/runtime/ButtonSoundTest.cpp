// A button's sounds play as sounds of the clip the button is in.

#include "Fixtures.h"

#include "audio/AudioSink.h"
#include "runtime/Host.h"
#include "runtime/Player.h"
#include "runtime/sound/MovieSound.h"

#include <gtest/gtest.h>

using namespace fx;

TEST(ButtonSound, PlaysInTheButtonsClipUnderItsTransform)
{
    Maker m(100, 100);
    swf::DefineSound beep;
    beep.soundId = m.nextId();
    beep.format = 3; // PCM, little-endian
    beep.rate = 3;
    beep.is16Bit = true;
    beep.sampleCount = 1000;
    for (int i = 0; i < 1000; ++i)
        beep.data.insert(beep.data.end(), {uint8_t(8000 & 0xFF), uint8_t(8000 >> 8)});
    const uint16_t sound = m.define(swf::Tag::of(beep));
    const uint16_t box = m.rect(0, 0, 400, 400, {0, 0, 255, 255});
    swf::DefineButton2 b;
    b.buttonId = m.nextId();
    b.characters = {buttonRecord(swf::ButtonState::Up | swf::ButtonState::Over | swf::ButtonState::HitTest, box, 1)};
    const uint16_t button = m.define(swf::Tag::of(b));
    swf::DefineButtonSound bs;
    bs.buttonId = button;
    bs.soundIds[1] = sound; // idle to over
    m.define(swf::Tag::of(bs));
    Frames inner;
    inner.place(button, 1).show();
    const uint16_t clip = m.sprite(inner);
    m.place(clip, 1, at(200, 200), "clip").show();

    rt::RecordingHost host;
    rt::MovieSound ms(std::make_unique<audio::NullAudioSink>(44100));
    rt::Player p(host);
    p.setSoundHooks(&ms);
    ASSERT_TRUE(p.loadParsedMovie(0, m.build(), "/tmp/bs.swf").hasValue());
    rt::DisplayObject* holder = p.level(0)->childAtDepth(1);
    ASSERT_NE(holder, nullptr);
    // Sound(clip).setVolume(50): the button's sound in the clip plays at half.
    audio::SoundTransform half;
    half.volume = 50;
    ms.mixer().setGroupTransform(holder->instanceId(), half);
    ms.mixer().stopAll();
    p.mouseMove(300, 300);
    ASSERT_EQ(ms.mixer().voiceCount(), 1u);
    std::vector<int16_t> out(2 * 10);
    ms.mixer().mix(out.data(), 10);
    EXPECT_EQ(out[0], 4000);
    EXPECT_EQ(out[1], 4000);
    p.setSoundHooks(nullptr);
}
