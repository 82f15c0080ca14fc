/*
 * Cuts an MP3 file held in memory into separate frames by walking from header to header. The walk
 * starts behind a leading ID3v2 tag, and each header yields the length that leads to the next one.
 * A zero length is the shared signal for "no frame here" and ends the walk. Nothing searches for a
 * later frame after that.
 */
#include "mp3frames.h"

#include <array>
#include <cstdint>

namespace {
struct FrameHeader {
    int length = 0;
    int sampleRate = 0;
    int samplesPerFrame = 0;
};

// Reads the four header bytes of a layer III frame; length 0 when they are not one.
FrameHeader readHeader(const QByteArray &data, qsizetype at)
{
    // Also covers a tag whose stated size points past the end of the file: the result is then no
    // frames, not a read out of range.
    if (at + 4 > data.size()) {
        return {};
    }
    const auto byte = [&](qsizetype offset) { return std::uint8_t(data.at(at + offset)); };
    // A frame starts with eleven set bits: the whole first byte and the top three bits of the
    // second.
    if (byte(0) != 0xFF || (byte(1) & 0xE0) != 0xE0) {
        return {};
    }
    const int version = (byte(1) >> 3) & 0x03; // 3: MPEG-1, 2: MPEG-2, 0: MPEG-2.5
    const int layer = (byte(1) >> 1) & 0x03; // 1: layer III
    const int bitrateIndex = byte(2) >> 4;
    const int rateIndex = (byte(2) >> 2) & 0x03;
    const int padding = (byte(2) >> 1) & 0x01;
    // Besides reserved values this refuses bitrate index 0, which states no bitrate to compute a
    // length from. It also keeps both indices inside the tables below.
    if (version == 1 || layer != 1 || bitrateIndex == 0 || bitrateIndex == 15 || rateIndex == 3) {
        return {};
    }
    static constexpr std::array<int, 15> mpeg1Rates{0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320};
    static constexpr std::array<int, 15> mpeg2Rates{0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160};
    static constexpr std::array<int, 3> sampleRates{44100, 48000, 32000};
    const bool mpeg1 = version == 3;
    const int bitrate = (mpeg1 ? mpeg1Rates : mpeg2Rates)[bitrateIndex] * 1000;
    // The lower versions halve or quarter the rate: 44100 becomes 22050 for MPEG-2 and 11025 for
    // MPEG-2.5.
    const int sampleRate = sampleRates[rateIndex] >> (mpeg1 ? 0 : version == 2 ? 1 : 2);
    const int samplesPerFrame = mpeg1 ? 1152 : 576;
    // Integer division drops the fraction, as the format expects. For MPEG-1 at 128 kbit/s and
    // 44100 Hz: 1152 / 8 * 128000 / 44100 = 417, or 418 with padding.
    return {samplesPerFrame / 8 * bitrate / sampleRate + padding, sampleRate, samplesPerFrame};
}

qsizetype id3v2Length(const QByteArray &file)
{
    if (file.size() < 10 || !file.startsWith("ID3")) {
        return 0;
    }
    // A "synchsafe" size: seven bits per byte, then the header and an optional footer.
    qsizetype size = 0;
    for (int index = 6; index < 10; ++index) {
        // The bytes 0, 0, 2, 1 give 2 * 128 + 1 = 257, so the audio starts at 267, or at 277 with
        // a footer.
        size = (size << 7) | (std::uint8_t(file.at(index)) & 0x7F);
    }
    const bool footer = std::uint8_t(file.at(5)) & 0x10;
    return 10 + size + (footer ? 10 : 0);
}
} // namespace

Mp3Frames Mp3Frames::split(const QByteArray &file)
{
    Mp3Frames result;
    qsizetype at = id3v2Length(file);
    while (true) {
        const FrameHeader header = readHeader(file, at);
        // A last frame that is cut short is dropped, so the list holds complete frames only.
        if (header.length == 0 || at + header.length > file.size()) {
            break;
        }
        result.frames.append(file.mid(at, header.length));
        // The values of the last frame stand for the whole file, so pacing by them fits a tune
        // whose frames share one rate.
        result.sampleRate = header.sampleRate;
        result.samplesPerFrame = header.samplesPerFrame;
        at += header.length;
    }
    return result;
}
