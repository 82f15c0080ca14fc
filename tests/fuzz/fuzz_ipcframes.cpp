// Bytes from a Discord socket, arriving in pieces the fuzzer chooses: the first byte gives the
// piece length. Cutting them differently must never change the frames read.
#include "ipcframe.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {
// What one pass over the bytes yields. A failed reader ends the pass, so frames then holds just
// those read before the failure.
struct Outcome {
    std::vector<discordrpc::IpcFrame> frames;
    bool failed = false;
};

Outcome readAll(const QByteArray &bytes, qsizetype pieceLength)
{
    discordrpc::FrameReader reader;
    Outcome outcome;
    for (qsizetype offset = 0; offset < bytes.size(); offset += pieceLength) {
        reader.append(bytes.mid(offset, pieceLength));
        // One piece can complete several frames or none, so the reader is drained before the next
        // piece goes in.
        while (const std::optional<discordrpc::IpcFrame> frame = reader.next()) {
            if (frame->payload.size() > qsizetype(discordrpc::FrameReader::maxPayloadSize)) {
                std::abort();
            }
            outcome.frames.push_back(*frame);
        }
        if (reader.failed()) {
            outcome.failed = true;
            break;
        }
    }
    return outcome;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size == 0) {
        return 0;
    }
    // Gives 1 to 16, so the offset always advances: a first byte of 15 gives 16, and 16 gives 1
    // again.
    const qsizetype pieceLength = data[0] % 16 + 1;
    const QByteArray bytes(reinterpret_cast<const char *>(data + 1), static_cast<qsizetype>(size - 1));
    const Outcome inPieces = readAll(bytes, pieceLength);
    // A step longer than the input hands everything over in a single append, the reference for the
    // cut run.
    const Outcome whole = readAll(bytes, bytes.size() + 1);
    if (inPieces.failed != whole.failed || inPieces.frames.size() != whole.frames.size()) {
        std::abort();
    }
    for (std::size_t index = 0; index < whole.frames.size(); ++index) {
        if (inPieces.frames[index].opcode != whole.frames[index].opcode
            || inPieces.frames[index].payload != whole.frames[index].payload) {
            std::abort();
        }
    }
    // What is read back is what was written.
    for (const discordrpc::IpcFrame &frame : whole.frames) {
        // A fresh reader per frame keeps leftovers of an earlier one out of the comparison. Only
        // frames that were read get this far, so their payloads have already passed the size check
        // in readAll.
        discordrpc::FrameReader again;
        again.append(discordrpc::encodeFrame(static_cast<discordrpc::Opcode>(frame.opcode), frame.payload));
        const std::optional<discordrpc::IpcFrame> copy = again.next();
        if (!copy || copy->opcode != frame.opcode || copy->payload != frame.payload) {
            std::abort();
        }
    }
    return 0;
}
