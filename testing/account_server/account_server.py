#!/usr/bin/env python3
"""Simulator of the service's account server, for the demo and the app's tests.

Listens on 127.0.0.1 (a free port unless --port is given) and writes the port it got to
<state>/port once it accepts connections. State lives in <state>/accounts.db (SQLite), which
also keeps every request received (table "requests"); SMS messages the service would send are
appended to <state>/sms.txt as "<number> <text>" lines.
Before each request it reads <state>/control.json, which may hold:

  {"fail": "no_answer" | "http500" | "not_json" | "slow",
   "slow_seconds": 3.0,                  # for "slow"
   "charset": "utf-8" | "none" | "gbk",  # what the reply declares (default utf-8)
   "announcement": "text",               # sent with login replies when set
   "result": "text",                     # replaces the "result" of every action's reply
   "replystr": {"<action>": value},      # replaces the "replystr" of that action's reply
   "reply_text": {"<action>": "text"}}   # that action's whole reply body, sent as given;
                                         # keyed "ios/isoversion.json", the version document's

Both server modes are served on one port: mode 0 under "/", mode 1 under "/QVN60/".
Stop it with SIGTERM.
"""

import argparse
import json
import os
import random
import signal
import sqlite3
import sys
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

import handlers

MODE1_PREFIX = "/QVN60/"

# Relative path -> actions it accepts, for each mode. The shared paths answer in both.
MODE0_PATHS = {
    "QVN2013/LoginCheck.jsp": {"login"},
    "QVN2013/Register.jsp": {"reg"},
    "QVN2013/GetSMSVerCode.jsp": {"sdvercode", "smsvercode"},
    "QVN2013/BalanceQuery.jsp": {"query"},
    "QVN2013/GetBalance.jsp": {"query"},
    "QVN2013/ClientCall.jsp": {"call"},
    "kq/IOSClientRechargeCard": {"mchongzhi"},
    "QVN2013/ModifyPswd.jsp": {"modpswd"},
    "QVN2013/RetrievePSWD.jsp": {"getpswd"},
}
MODE1_PATHS = {
    "servletLoginCheck": {"login"},
    "servletReg": {"reg"},
    "servletGetCaptcha": {"sdvercode", "smsvercode"},
    "servletGetBalance": {"query"},
    "servletGetBalance2": {"query"},
    "servletCallBack": {"call"},
    "servletCardRecharge": {"mchongzhi"},
    "servletModifyPswd": {"modpswd"},
    "servletRetrievePswd": {"getpswd"},
}
SHARED_PATHS = {
    "m_ios_FeedBack.jsp": {"feedback"},
    "QVN2013/GetRechargeList.jsp": {"getrechargelist"},
    "QVN2013/GetCallList.jsp": {"getcalllist", "getcalllistt"},
    "upmp/gettn": {"chongzhi"},
    "msp/sign2": {"getsign"},
}


def route(path):
    """(mode, relative path, accepted actions) for a request path, or None."""
    if path.startswith(MODE1_PREFIX):
        mode, rel, table = 1, path[len(MODE1_PREFIX):], MODE1_PATHS
    else:
        mode, rel, table = 0, path.lstrip("/"), MODE0_PATHS
    actions = table.get(rel) or SHARED_PATHS.get(rel)
    return (mode, rel, actions) if actions else None


class Simulator:
    def __init__(self, state_dir, version_name):
        self.state_dir = state_dir
        self.version_name = version_name
        self.db_lock = threading.Lock()
        self.db = sqlite3.connect(os.path.join(state_dir, "accounts.db"), check_same_thread=False)
        handlers.create_tables(self.db)

    def control(self):
        try:
            with open(os.path.join(self.state_dir, "control.json"), encoding="utf-8") as f:
                control = json.load(f)
            return control if isinstance(control, dict) else {}
        except (OSError, ValueError):
            return {}

    def record(self, method, path, headers, body):
        """Keeps each request as it came, for the tests to read from the database."""
        with self.db_lock:
            self.db.execute("insert into requests values (?,?,?,?,?)",
                            (time.time(), method, path, json.dumps(headers, ensure_ascii=False), body))
            self.db.commit()

    def send_sms(self, number, text):
        with open(os.path.join(self.state_dir, "sms.txt"), "a", encoding="utf-8") as f:
            f.write(f"{number} {text}\n")

    def answer(self, mode, actions, body_text, control):
        try:
            request = json.loads(body_text)
        except ValueError:
            return {"result": "fail", "replystr": "请求格式错误"}
        if not isinstance(request, dict) or not all(isinstance(v, str) for v in request.values()):
            return {"result": "fail", "replystr": "请求格式错误"}
        action = request.get("action", "")
        if action not in actions:
            return {"result": "fail", "replystr": "action error"}
        if "banbenhao" not in request:
            return {"result": "fail", "replystr": "版本号缺失"}
        with self.db_lock:
            reply = handlers.ACTIONS[action](self, mode, request)
            self.db.commit()
        if "result" in control:
            reply["result"] = control["result"]
        if action in control_table(control, "replystr"):
            reply["replystr"] = control["replystr"][action]
        if action == "login":
            text = control.get("announcement", "")
            reply["tongzhiIfShow"] = "1" if text else "0"
            reply["tongzhiContent"] = text
        # The action has done its work (a payment listed, feedback kept); only its answer differs.
        raw = control_table(control, "reply_text").get(action)
        return raw if isinstance(raw, str) else reply


def control_table(control, name):
    """A control member that maps actions to replacements; {} when absent or of another kind."""
    table = control.get(name, {})
    return table if isinstance(table, dict) else {}


def make_handler(sim):
    class Handler(BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.1"

        def log_message(self, fmt, *args):  # request lines only, never bodies
            sys.stderr.write("%s %s\n" % (self.address_string(), fmt % args))

        def reply(self, status, body, content_type):
            self.send_response(status)
            self.send_header("Content-Type", content_type)
            self.send_header("Content-Length", str(len(body)))
            self.send_header("Connection", "close")
            self.end_headers()
            self.wfile.write(body)
            self.close_connection = True

        def apply_failure(self, control):
            """True when the failure mode already answered (or decided never to)."""
            fail = control.get("fail", "")
            if fail == "no_answer":
                time.sleep(float(control.get("hang_seconds", 30)))
                self.close_connection = True
                return True
            if fail == "http500":
                self.reply(500, b"<html><body>Internal Server Error</body></html>", "text/html")
                return True
            if fail == "not_json":
                self.reply(200, "<html>系统维护中</html>".encode("utf-8"), "text/html;charset=utf-8")
                return True
            if fail == "slow":
                time.sleep(float(control.get("slow_seconds", 3)))
            return False

        def reply_json(self, document, control):
            self.reply_text(json.dumps(document, ensure_ascii=False, separators=(",", ":")), control)

        def reply_text(self, text, control):
            charset = control.get("charset", "utf-8")
            if charset == "none":
                self.reply(200, text.encode("utf-8"), "application/json")
            else:
                self.reply(200, text.encode(charset), "application/json;charset=" + charset)

        def do_POST(self):
            length = int(self.headers.get("Content-Length", "0") or 0)
            body = self.rfile.read(length).decode("utf-8", errors="replace")
            sim.record(self.command, self.path, dict(self.headers.items()), body)
            control = sim.control()
            if self.apply_failure(control):
                return
            found = route(self.path.split("?", 1)[0])
            if not found:
                self.reply(404, b"not found", "text/plain")
                return
            mode, _, actions = found
            answer = sim.answer(mode, actions, body, control)
            if isinstance(answer, str):
                self.reply_text(answer, control)
            else:
                self.reply_json(answer, control)

        def do_GET(self):
            sim.record(self.command, self.path, dict(self.headers.items()), "")
            control = sim.control()
            if self.apply_failure(control):
                return
            path = self.path.split("?", 1)[0]
            rel = path[len(MODE1_PREFIX):] if path.startswith(MODE1_PREFIX) else path.lstrip("/")
            if rel == "ios/isoversion.json":
                raw = control_table(control, "reply_text").get(rel)
                if isinstance(raw, str):
                    self.reply_text(raw, control)
                else:
                    self.reply_json({"versionName": sim.version_name}, control)
            elif rel in handlers.PAGES:
                self.reply(200, handlers.PAGES[rel].encode("utf-8"), "text/html;charset=utf-8")
            else:
                self.reply(404, b"not found", "text/plain")

    return Handler


def write_port_file(state_dir, port):
    temp = os.path.join(state_dir, "port.tmp")
    with open(temp, "w") as f:
        f.write(str(port))
    os.replace(temp, os.path.join(state_dir, "port"))


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--state", required=True, help="folder for the database, SMS file, control and port files")
    parser.add_argument("--port", type=int, default=0, help="port on 127.0.0.1 (0: any free one)")
    parser.add_argument("--seed", help="JSON file with accounts, cards, calls and payments to add")
    parser.add_argument("--version-name", default="1.0", help="versionName of ios/isoversion.json")
    args = parser.parse_args()

    os.makedirs(args.state, exist_ok=True)
    random.seed()
    sim = Simulator(args.state, args.version_name)
    if args.seed:
        with open(args.seed, encoding="utf-8") as f:
            handlers.seed(sim.db, json.load(f))
    server = ThreadingHTTPServer(("127.0.0.1", args.port), make_handler(sim))
    server.daemon_threads = True
    signal.signal(signal.SIGTERM, lambda *_: threading.Thread(target=server.shutdown).start())
    write_port_file(args.state, server.server_address[1])
    sys.stderr.write("account server on 127.0.0.1:%d\n" % server.server_address[1])
    server.serve_forever()
    server.server_close()


if __name__ == "__main__":
    main()
