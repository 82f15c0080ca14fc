#pragma once

#include <QByteArray>

#include <cstdint>
#include <optional>

namespace discordrpc {

enum class Opcode : std::uint32_t { Handshake = 0, Frame = 1, Close = 2, Ping = 3, Pong = 4 };

struct IpcFrame {
    std::uint32_t opcode = 0;
    QByteArray payload;
};

// One frame as it goes on the wire: opcode and payload length as little-endian 32-bit words,
// then the payload.
QByteArray encodeFrame(Opcode opcode, const QByteArray &payload);

// Collects the bytes that arrive and cuts them into whole frames.
class FrameReader {
public:
    // Discord's own frames stay far below this; a larger length means the stream is not ours
    // or is out of step, and the connection must go.
    static constexpr std::uint32_t maxPayloadSize = 64 * 1024;

    void append(const QByteArray &bytes);
    // The next whole frame, or nothing while it is incomplete.
    std::optional<IpcFrame> next();
    // True once a header announced a payload above the limit; no frame follows then.
    bool failed() const { return _failed; }

private:
    QByteArray _buffer;
    bool _failed = false;
};

} // namespace discordrpc
