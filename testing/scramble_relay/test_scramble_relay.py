"""The relay's framing against published RC4 vectors and its path-keeping over loopback."""

import os
import socket
import sqlite3
import sys
import tempfile
import threading
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import scramble_relay  # noqa: E402
import sip_scrambling  # noqa: E402


class Rc4Vectors(unittest.TestCase):
    def test_published_vectors(self):
        vectors = [
            (bytes.fromhex("0123456789abcdef"), bytes.fromhex("0123456789abcdef"), "75b7878099e0c596"),
            (b"Key", b"Plaintext", "bbf316e8d940af0ad3"),
            (b"Wiki", b"pedia", "1021bf0420"),
            (b"Secret", b"Attack at dawn", "45a01f645fc35b383552544b9bf5"),
            (bytes.fromhex("0102030405"), bytes(16), "b2396305f03dc027ccc3524a0a1118a8"),
        ]
        for key, plain, cipher in vectors:
            self.assertEqual(sip_scrambling.rc4(key, plain).hex(), cipher)

    def test_empty_key_is_refused(self):
        with self.assertRaises(ValueError):
            sip_scrambling.rc4(b"", b"text")


class AccountFrame(unittest.TestCase):
    def test_eleven_byte_user_and_five_hundred_byte_text(self):
        text = b"Attack at dawn".ljust(500, b"x")
        frame = sip_scrambling.frame_account(b"13800138000", b"Secret", text)
        self.assertEqual(len(frame), 521)
        self.assertEqual(frame[:10], bytes([0x4B, 0x53, 0, 0, 0, 1, 0x01, 0x02, 0, 0x0B]))
        self.assertEqual(frame[10:21], b"13800138000")
        self.assertEqual(frame[21:35].hex(), "45a01f645fc35b383552544b9bf5")
        self.assertEqual(sip_scrambling.unframe_account(frame, {b"13800138000": b"Secret"}.get),
                         (b"13800138000", text))

    def test_bad_frames_are_refused(self):
        accounts = {b"1001": b"pw1001"}.get
        for datagram in (b"ping\x00", b"SIP/2.0 200 OK\r\n\r\n", sip_scrambling.ACCOUNT_MARKER + b"\0\0\0\x09abc",
                         sip_scrambling.frame_account(b"1009", b"pw", b"REGISTER")):
            with self.assertRaises(sip_scrambling.NotFramed):
                sip_scrambling.unframe_account(datagram, accounts)


class AccountsFromTheSimulatorsDatabase(unittest.TestCase):
    """The accounts table of the account-server simulator, as it writes it."""

    def setUp(self):
        folder = tempfile.TemporaryDirectory()
        self.addCleanup(folder.cleanup)
        self.path = os.path.join(folder.name, "accounts.db")
        self.writer = sqlite3.connect(self.path)
        self.addCleanup(self.writer.close)
        self.writer.execute("create table accounts (zhanghao text primary key, mima text, yue_fen integer, "
                            "has_rate integer)")
        self.writer.execute("insert into accounts values ('13912345678', 'old-pw', 1230, 1)")
        self.writer.commit()
        self.accounts = scramble_relay.AccountsFile(self.path)

    def test_a_changed_password_frames_the_next_datagram(self):
        old = sip_scrambling.frame_account(b"13912345678", b"old-pw", b"REGISTER sip:x SIP/2.0\r\n")
        self.assertEqual(sip_scrambling.unframe_account(old, self.accounts.get)[1], b"REGISTER sip:x SIP/2.0\r\n")
        self.writer.execute("update accounts set mima='new-pw' where zhanghao='13912345678'")
        self.writer.commit()
        new = sip_scrambling.frame_account(b"13912345678", b"new-pw", b"INVITE sip:y SIP/2.0\r\n")
        self.assertEqual(sip_scrambling.unframe_account(new, self.accounts.get)[1], b"INVITE sip:y SIP/2.0\r\n")
        self.assertEqual(self.accounts.get(b"13912345678"), b"new-pw")

    def test_unknown_and_odd_user_names_have_no_password(self):
        for user in (b"13900000000", b"' or '1'='1", b"\xff\xfe", b""):
            self.assertIsNone(self.accounts.get(user), user)
        self.writer.execute("insert into accounts values ('13800000000', '', 0, 1)")
        self.writer.commit()
        self.assertIsNone(self.accounts.get(b"13800000000"), "an empty password is no key")


class HeaderRewrite(unittest.TestCase):
    def test_maps_addresses_in_headers_only(self):
        message = (b"INVITE sip:1002@127.0.0.1:5070 SIP/2.0\r\n"
                   b"Via: SIP/2.0/UDP 127.0.0.1:4024;rport;branch=z9hG4bK1\r\n"
                   b"Route: <sip:127.0.0.1:50701;lr>\r\n"
                   b"Proxy-Authorization: Digest uri=\"sip:1002@127.0.0.1:5070\"\r\n"
                   b"Content-Length: 20\r\n\r\n"
                   b"o=127.0.0.1:4024 xx\n")
        out = scramble_relay.rewrite_headers(message, {5070: 6000, 4024: 7000})
        self.assertIn(b"INVITE sip:1002@127.0.0.1:6000 SIP/2.0", out)
        self.assertIn(b"Via: SIP/2.0/UDP 127.0.0.1:7000;rport", out)
        self.assertIn(b"<sip:127.0.0.1:50701;lr>", out)  # another port, not a prefix match
        self.assertIn(b"uri=\"sip:1002@127.0.0.1:5070\"", out)
        self.assertTrue(out.endswith(b"o=127.0.0.1:4024 xx\n"))


class RelayOnLoopback(unittest.TestCase):
    """A phone socket and a stand-in upstream socket around a relay in account mode."""

    def setUp(self):
        self.upstream = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.upstream.bind(("127.0.0.1", 0))
        self.upstream.settimeout(2)
        self.phone = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.phone.bind(("127.0.0.1", 0))
        self.phone.settimeout(2)
        self.relay = scramble_relay.Relay(("127.0.0.1", 0), self.upstream.getsockname(), "account",
                                          {b"1001": b"pw1001"}, b"")
        self.relay.log = lambda text: None
        threading.Thread(target=self.relay.run, daemon=True).start()

    def tearDown(self):
        self.upstream.close()
        self.phone.close()

    def test_request_and_answer_round_trip_through_the_leg(self):
        front = self.relay.front_port
        phone_port = self.phone.getsockname()[1]
        upstream_port = self.upstream.getsockname()[1]
        register = (b"REGISTER sip:127.0.0.1:%d SIP/2.0\r\nVia: SIP/2.0/UDP 127.0.0.1:%d;rport\r\n"
                    b"Contact: <sip:1001@127.0.0.1:%d>\r\nContent-Length: 0\r\n\r\n" % (front, phone_port, phone_port))
        self.phone.sendto(sip_scrambling.KEEPALIVE, ("127.0.0.1", front))
        self.phone.sendto(sip_scrambling.frame_account(b"1001", b"pw1001", register), ("127.0.0.1", front))

        plain, leg = self.upstream.recvfrom(4000)
        self.assertTrue(plain.startswith(b"REGISTER sip:127.0.0.1:%d SIP/2.0" % upstream_port))
        self.assertIn(b"Contact: <sip:1001@127.0.0.1:%d>" % leg[1], plain)

        answer = b"SIP/2.0 200 OK\r\nVia: SIP/2.0/UDP 127.0.0.1:%d;rport=%d\r\nContent-Length: 0\r\n\r\n" % (
            leg[1], leg[1])
        self.upstream.sendto(answer, leg)
        framed, _ = self.phone.recvfrom(4000)
        user, text = sip_scrambling.unframe_account(framed, {b"1001": b"pw1001"}.get)
        self.assertEqual(user, b"1001")
        self.assertIn(b"Via: SIP/2.0/UDP 127.0.0.1:%d;rport=%d" % (phone_port, leg[1]), text)


if __name__ == "__main__":
    unittest.main()
