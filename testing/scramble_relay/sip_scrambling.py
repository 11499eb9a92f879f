"""The service's SIP datagram framing, as its server speaks it.

account mode: b"KS\\0\\0\\0\\1", u16le(len(text) + len(user) + 2), 0, len(user), user, RC4(password, text)
key mode:     RC4(key, text)
plain:        text
A keep-alive is b"ping\\0" in every mode, never framed.
"""

ACCOUNT_MARKER = b"KS\x00\x00\x00\x01"
ACCOUNT_HEADER = 10
KEEPALIVE = b"ping\x00"


def rc4(key: bytes, data: bytes) -> bytes:
    """The published RC4 stream cipher, keyed afresh for every call."""
    if not key:
        raise ValueError("RC4 needs a key of at least one byte")
    state = list(range(256))
    j = 0
    for i in range(256):
        j = (j + state[i] + key[i % len(key)]) & 0xFF
        state[i], state[j] = state[j], state[i]
    out = bytearray(len(data))
    i = j = 0
    for at, byte in enumerate(data):
        i = (i + 1) & 0xFF
        j = (j + state[i]) & 0xFF
        state[i], state[j] = state[j], state[i]
        out[at] = byte ^ state[(state[i] + state[j]) & 0xFF]
    return bytes(out)


def frame_account(user: bytes, password: bytes, text: bytes) -> bytes:
    if len(user) > 255:
        raise ValueError("user name too long for the frame")
    counted = len(text) + len(user) + 2
    header = ACCOUNT_MARKER + counted.to_bytes(2, "little") + bytes([0, len(user)])
    return header + user + rc4(password, text)


class NotFramed(ValueError):
    pass


def unframe_account(datagram: bytes, password_of) -> tuple[bytes, bytes]:
    """Returns (user, text); password_of(user) gives the password or None for an unknown user."""
    if len(datagram) < ACCOUNT_HEADER or datagram[:6] != ACCOUNT_MARKER:
        raise NotFramed("no account-mode marker")
    user_length = datagram[9]
    if ACCOUNT_HEADER + user_length > len(datagram):
        raise NotFramed("user name runs past the datagram")
    user = datagram[ACCOUNT_HEADER:ACCOUNT_HEADER + user_length]
    password = password_of(user)
    if password is None:
        raise NotFramed("unknown account %r" % user.decode(errors="replace"))
    return user, rc4(password, datagram[ACCOUNT_HEADER + user_length:])
