#!/usr/bin/env python3
"""Stands for the service's SIP server in tests: a relay that speaks the scrambled datagram
framing towards phones and plain SIP towards a registrar/proxy (kamailio), on 127.0.0.1.

  scramble_relay.py --listen 127.0.0.1:PORT --upstream 127.0.0.1:KAMAILIO_PORT --mode account
                    [--accounts-db STATE/accounts.db]
  environment: SCRAMBLE_RELAY_ACCOUNTS="1001:pw1001,1002:pw1002" (account mode),
               SCRAMBLE_RELAY_KEY="key text" (key mode)

In account mode the passwords come from SCRAMBLE_RELAY_ACCOUNTS, or with --accounts-db from the
account-server simulator's database, read for every datagram (so a password changed through the
account server frames the next datagram).

Every phone gets its own upstream socket, so kamailio sees each phone at the relay. The relay
keeps itself on the path like a NAT with a SIP-aware rewrite of the header section: towards
kamailio the phone's address becomes its upstream socket and the relay's address becomes
kamailio's; towards the phone the reverse. So answers (Via), in-dialog requests (Record-Route)
and incoming calls (the registered Contact) all come back through the relay. Bodies and digest
headers are never touched. Keep-alives ("ping\\0") are logged and absorbed.

Log lines on stdout, one per datagram, with seconds since start:
  ready listen=... upstream=... mode=...
  T keepalive from HOST:PORT
  T phone>server HOST:PORT leg=PORT user=... | first line
  T server>phone HOST:PORT leg=PORT | first line
  T dropped HOST:PORT reason
"""

import argparse
import os
import re
import select
import signal
import socket
import sqlite3
import sys
import time
import urllib.parse

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import sip_scrambling  # noqa: E402

LOOPBACK = "127.0.0.1"
ADDRESS = re.compile(rb"127\.0\.0\.1:(\d+)(?!\d)")
UNTOUCHED_HEADERS = (b"authorization:", b"proxy-authorization:")


def rewrite_headers(message: bytes, ports: dict) -> bytes:
    """Maps 127.0.0.1:port to 127.0.0.1:ports[port] in the header section, but in digest headers."""
    head, separator, body = message.partition(b"\r\n\r\n")

    def swap(match):
        port = int(match.group(1))
        return b"127.0.0.1:%d" % ports.get(port, port)

    lines = []
    for line in head.split(b"\r\n"):
        if not line.lower().startswith(UNTOUCHED_HEADERS):
            line = ADDRESS.sub(swap, line)
        lines.append(line)
    return b"\r\n".join(lines) + separator + body


def first_line(message: bytes) -> str:
    return message.split(b"\r\n", 1)[0].decode(errors="replace")


class Leg:
    """One phone: its address, its upstream socket and, in account mode, its user name."""

    def __init__(self, phone):
        self.phone = phone
        self.socket = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.socket.bind((LOOPBACK, 0))
        self.port = self.socket.getsockname()[1]
        self.user = b""


class Relay:
    def __init__(self, listen, upstream, mode, accounts, key):
        self.mode = mode
        self.accounts = accounts
        self.key = key
        self.upstream = upstream
        self.front = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.front.bind(listen)
        self.front_port = self.front.getsockname()[1]
        self.legs_by_phone = {}
        self.legs_by_socket = {}
        self.start = time.monotonic()

    def log(self, text):
        print("%.3f %s" % (time.monotonic() - self.start, text), flush=True)

    def leg_for(self, phone):
        leg = self.legs_by_phone.get(phone)
        if leg is None:
            leg = Leg(phone)
            self.legs_by_phone[phone] = leg
            self.legs_by_socket[leg.socket] = leg
        return leg

    def unscramble(self, datagram, leg):
        if self.mode == "account":
            user, text = sip_scrambling.unframe_account(datagram, lambda u: self.accounts.get(u))
            leg.user = user
            return text
        if self.mode == "key":
            return sip_scrambling.rc4(self.key, datagram)
        return datagram

    def scramble(self, text, leg):
        if self.mode == "account":
            password = self.accounts.get(leg.user)
            if password is None:
                raise sip_scrambling.NotFramed("no account known for this phone yet")
            return sip_scrambling.frame_account(leg.user, password, text)
        if self.mode == "key":
            return sip_scrambling.rc4(self.key, text)
        return text

    def from_phone(self, datagram, phone):
        where = "%s:%d" % phone
        if datagram == sip_scrambling.KEEPALIVE:
            self.log("keepalive from %s" % where)
            return
        if len(datagram) <= 5:
            self.log("dropped %s short datagram" % where)
            return
        leg = self.leg_for(phone)
        try:
            text = self.unscramble(datagram, leg)
        except sip_scrambling.NotFramed as error:
            self.log("dropped %s %s" % (where, error))
            return
        text = rewrite_headers(text, {phone[1]: leg.port, self.front_port: self.upstream[1]})
        self.log("phone>server %s leg=%d user=%s | %s" % (where, leg.port, leg.user.decode(errors="replace"),
                                                          first_line(text)))
        leg.socket.sendto(text, self.upstream)

    def from_server(self, text, leg):
        text = rewrite_headers(text, {leg.port: leg.phone[1], self.upstream[1]: self.front_port})
        try:
            datagram = self.scramble(text, leg)
        except sip_scrambling.NotFramed as error:
            self.log("dropped %s:%d %s" % (leg.phone + (error,)))
            return
        self.log("server>phone %s:%d leg=%d | %s" % (leg.phone + (leg.port, first_line(text))))
        self.front.sendto(datagram, leg.phone)

    def run(self):
        self.log("ready listen=%s:%d upstream=%s:%d mode=%s" % (LOOPBACK, self.front_port, self.upstream[0],
                                                               self.upstream[1], self.mode))
        while True:
            sockets = [self.front] + list(self.legs_by_socket)
            readable, _, _ = select.select(sockets, [], [])
            for ready in readable:
                datagram, sender = ready.recvfrom(65535)
                if ready is self.front:
                    self.from_phone(datagram, sender)
                elif sender == self.upstream:
                    self.from_server(datagram, self.legs_by_socket[ready])


def address(text):
    host, _, port = text.rpartition(":")
    if host != LOOPBACK:
        raise argparse.ArgumentTypeError("only %s is allowed" % LOOPBACK)
    return host, int(port)


class AccountsFile:
    """The passwords of the account-server simulator's accounts table, looked up afresh each time."""

    def __init__(self, path):
        self.db = sqlite3.connect("file:%s?mode=ro" % urllib.parse.quote(path), uri=True)

    def get(self, user):
        row = self.db.execute("select mima from accounts where zhanghao=?", (user.decode(errors="replace"),)).fetchone()
        return row[0].encode() if row and row[0] else None


def parse_accounts(text):
    accounts = {}
    for entry in filter(None, text.split(",")):
        user, _, password = entry.partition(":")
        accounts[user.encode()] = password.encode()
    return accounts


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--listen", type=address, required=True)
    parser.add_argument("--upstream", type=address, required=True)
    parser.add_argument("--mode", choices=("plain", "account", "key"), default="plain")
    parser.add_argument("--accounts-db", help="the account-server simulator's accounts.db (account mode)")
    args = parser.parse_args()
    if args.accounts_db:
        accounts = AccountsFile(args.accounts_db)
    else:
        accounts = parse_accounts(os.environ.get("SCRAMBLE_RELAY_ACCOUNTS", ""))
    key = os.environ.get("SCRAMBLE_RELAY_KEY", "").encode()
    if args.mode == "account" and not accounts:
        parser.error("account mode needs SCRAMBLE_RELAY_ACCOUNTS or --accounts-db")
    if args.mode == "key" and not key:
        parser.error("key mode needs SCRAMBLE_RELAY_KEY")
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(0))
    Relay(args.listen, args.upstream, args.mode, accounts, key).run()


if __name__ == "__main__":
    main()
