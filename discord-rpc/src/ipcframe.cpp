/*
 * Converts between payloads and the length-prefixed frames of the socket, buffering received bytes
 * until a frame is whole.
 */
#include "ipcframe.h"

#include <QtEndian>

namespace discordrpc {

namespace {
constexpr qsizetype headerSize = 8;
}

QByteArray encodeFrame(Opcode opcode, const QByteArray &payload)
{
    QByteArray frame(headerSize, Qt::Uninitialized);
    qToLittleEndian<std::uint32_t>(static_cast<std::uint32_t>(opcode), frame.data());
    // A payload of 300 bytes (0x12C) gives the length bytes 2C 01 00 00.
    qToLittleEndian<std::uint32_t>(static_cast<std::uint32_t>(payload.size()), frame.data() + 4);
    frame.append(payload);
    return frame;
}

void FrameReader::append(const QByteArray &bytes)
{
    if (!_failed) {
        _buffer.append(bytes);
    }
}

std::optional<IpcFrame> FrameReader::next()
{
    if (_failed || _buffer.size() < headerSize) {
        return std::nullopt;
    }
    const auto opcode = qFromLittleEndian<std::uint32_t>(_buffer.constData());
    const auto length = qFromLittleEndian<std::uint32_t>(_buffer.constData() + 4);
    // Checked before waiting for the payload, so an oversized length cannot make the buffer grow
    // towards it.
    if (length > maxPayloadSize) {
        _failed = true;
        _buffer.clear();
        return std::nullopt;
    }
    // The header stays in the buffer and is read again once more bytes have come.
    if (_buffer.size() < headerSize + qsizetype(length)) {
        return std::nullopt;
    }
    IpcFrame frame{opcode, _buffer.mid(headerSize, length)};
    _buffer.remove(0, headerSize + length);
    return frame;
}

} // namespace discordrpc
