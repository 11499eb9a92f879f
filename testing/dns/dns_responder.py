#!/usr/bin/env python3
"""A small authoritative DNS responder on 127.0.0.1 for tests: answers NAPTR, SRV and A
questions from a zone given as JSON, and prints each question it gets ("QUERY name TYPE")."""
import argparse
import json
import signal
import socket
import struct
import sys

TYPES = {1: "A", 28: "AAAA", 33: "SRV", 35: "NAPTR"}
CLASS_IN = 1
TTL = 60


def read_name(packet, offset):
    labels = []
    while True:
        length = packet[offset]
        offset += 1
        if length == 0:
            return ".".join(labels), offset
        if length & 0xC0:
            raise ValueError("compressed name in a question")
        labels.append(packet[offset:offset + length].decode("ascii", "replace"))
        offset += length


def encode_name(name):
    out = b""
    for label in name.rstrip(".").split("."):
        if label:
            out += bytes([len(label)]) + label.encode("ascii")
    return out + b"\0"


def char_string(text):
    data = text.encode("ascii")
    return bytes([len(data)]) + data


def rdata(kind, value):
    if kind == "A":
        return socket.inet_aton(value)
    if kind == "SRV":
        priority, weight, port, target = value
        return struct.pack("!HHH", priority, weight, port) + encode_name(target)
    if kind == "NAPTR":
        order, preference, flags, service, regexp, replacement = value
        return (struct.pack("!HH", order, preference) + char_string(flags) + char_string(service)
                + char_string(regexp) + encode_name(replacement))
    raise ValueError(kind)


def answer(zone, packet):
    ident, flags, qdcount = struct.unpack("!HHH", packet[:6])
    if qdcount != 1:
        return None
    name, offset = read_name(packet, 12)
    qtype, qclass = struct.unpack("!HH", packet[offset:offset + 4])
    question = packet[12:offset + 4]
    kind = TYPES.get(qtype, str(qtype))
    print(f"QUERY {name} {kind}", flush=True)
    records = zone.get(name.lower().rstrip("."))
    rcode = 3 if records is None else 0  # NXDOMAIN for names the zone lacks
    answers = b""
    count = 0
    for value in (records or {}).get(kind, []) if qclass == CLASS_IN else []:
        data = rdata(kind, value)
        answers += b"\xc0\x0c" + struct.pack("!HHIH", qtype, CLASS_IN, TTL, len(data)) + data
        count += 1
    reply_flags = 0x8000 | (flags & 0x7900) | 0x0400 | 0x0080 | rcode  # QR, opcode, RD; AA, RA
    return struct.pack("!HHHHHH", ident, reply_flags, 1, count, 0, 0) + question + answers


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--port", type=int, required=True)
    parser.add_argument("--zone", required=True,
                        help='JSON: {"name": {"NAPTR": [[order, pref, flags, service, regexp, '
                             'replacement]], "SRV": [[priority, weight, port, target]], "A": ["127.0.0.1"]}}')
    args = parser.parse_args()
    zone = {name.lower().rstrip("."): records for name, records in json.loads(args.zone).items()}
    sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    sock.bind(("127.0.0.1", args.port))
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(0))
    while True:
        packet, sender = sock.recvfrom(4096)
        try:
            reply = answer(zone, packet)
        except (ValueError, IndexError, struct.error) as error:
            print(f"BAD {error}", flush=True)
            continue
        if reply is not None:
            sock.sendto(reply, sender)


if __name__ == "__main__":
    main()
