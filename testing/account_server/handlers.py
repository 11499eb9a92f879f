"""The account server's actions over its SQLite state. Each takes the simulator, the server mode
and the request object, and returns the reply object ("result" and "replystr")."""

import random
import re
import time

SCHEMA = """
create table if not exists accounts (zhanghao text primary key, mima text, yue_fen integer, has_rate integer);
create table if not exists sms_codes (zhanghao text, code text, sent_at real);
create table if not exists callbacks (zhanghao text, duifang text, touchuan text, at real);
create table if not exists cards (kahao text primary key, mima text, kaleixing text, mianzhi text, used integer);
create table if not exists payments (zhanghao text, riqi text, shijian text, jine text, qudao text);
create table if not exists calls (zhanghao text, beijiao text, riqishijian text, shichang text, koufei text);
create table if not exists orders (zhanghao text, kind text, amount text, tn text);
create table if not exists feedback (zhanghao text, content text);
create table if not exists requests (at real, method text, path text, headers text, body text);
"""

PAGES = {
    "m/ratedesc.jsp": "<html><head><title>资费说明</title></head><body><h1>资费说明</h1><p>国内通话每分钟0.10元</p></body></html>",
    "m/FAQ.jsp": "<html><head><title>常见问题</title></head><body><h1>常见问题及帮助</h1><p>如何充值？</p></body></html>",
}


def create_tables(db):
    db.executescript(SCHEMA)
    db.commit()


def yuan_text(fen):
    return "%d.%02d" % (fen // 100, fen % 100)


def parse_yuan(text):
    match = re.fullmatch(r"(\d+)(?:\.(\d{1,2}))?", text.strip().lstrip("￥"))
    if not match:
        return None
    return int(match.group(1)) * 100 + int((match.group(2) or "0").ljust(2, "0"))


def seed(db, doc):
    for a in doc.get("accounts", []):
        db.execute("insert or replace into accounts values (?,?,?,?)",
                   (a["zhanghao"], a["mima"], parse_yuan(a.get("yue", "0")), 1 if a.get("rate", True) else 0))
    for c in doc.get("cards", []):
        db.execute("insert or replace into cards values (?,?,?,?,0)",
                   (c["kahao"], c["mima"], c.get("kaleixing", ""), c["mianzhi"]))
    for p in doc.get("payments", []):
        db.execute("insert into payments values (?,?,?,?,?)",
                   (p["zhanghao"], p["riqi"], p["shijian"], p["jinE"], p["qudao"]))
    for c in doc.get("calls", []):
        db.execute("insert into calls values (?,?,?,?,?)",
                   (c["zhanghao"], c["beijiao"], c["riqishijian"], c["shichang"], c["koufei"]))
    db.commit()


def ok(text):
    return {"result": "ok", "replystr": text}


def fail(text):
    return {"result": "fail", "replystr": text}


def account(sim, number, password):
    """The account row when the number and password match, else None."""
    row = sim.db.execute("select zhanghao, mima, yue_fen, has_rate from accounts where zhanghao=?",
                         (number,)).fetchone()
    return row if row and row[1] == password else None


def balance_text(row):
    return "￥" + yuan_text(row[2])


def login(sim, mode, r):
    row = account(sim, r.get("zhanghao", ""), r.get("mima", ""))
    return ok(balance_text(row)) if row else fail("帐号或密码错误")


def query(sim, mode, r):
    return login(sim, mode, r)  # the same check, the same balance text


def vercode(sim, mode, r):
    number = r.get("zhanghao", "")
    if not re.fullmatch(r"\d{11}", number):
        return fail("手机号码有误")
    code = "%06d" % random.randrange(1000000)
    sim.db.execute("insert into sms_codes values (?,?,?)", (number, code, time.time()))
    sim.send_sms(number, code)
    return ok("验证码已发送，请注意查收短信")


def register(sim, mode, r):
    number, code = r.get("zhanghao", ""), r.get("yanzhengma", "")
    if sim.db.execute("select 1 from accounts where zhanghao=?", (number,)).fetchone():
        return fail("该号码已注册")
    latest = sim.db.execute("select code from sms_codes where zhanghao=? order by sent_at desc limit 1",
                            (number,)).fetchone()
    if not latest or latest[0] != code:
        return fail("验证码错误")
    sim.db.execute("insert into accounts values (?,?,50,1)", (number, r.get("mima", "")))
    return ok("注册成功")


def retrieve_password(sim, mode, r):
    number = r.get("zhanghao", "")
    if not sim.db.execute("select 1 from accounts where zhanghao=?", (number,)).fetchone():
        return fail("该号码未注册")
    sim.send_sms(number, "密码提醒已发送")
    return ok("密码已通过短信发送到您的手机")


def modify_password(sim, mode, r):
    number = r.get("zhanghao", "")
    if not account(sim, number, r.get("jiumima", "")):
        return fail("原密码错误")
    sim.db.execute("update accounts set mima=? where zhanghao=?", (r.get("xinmima", ""), number))
    return ok("密码修改成功")


def call_back(sim, mode, r):
    row = account(sim, r.get("zhanghao", ""), r.get("mima", ""))
    if not row:
        return fail("帐号或密码错误")
    if not row[3]:
        return fail("RateNotExist")
    sim.db.execute("insert into callbacks values (?,?,?,?)",
                   (row[0], r.get("duifang", ""), r.get("touchuan", ""), time.time()))
    return ok("回拨请求已提交，请注意接听来电")


def card_recharge(sim, mode, r):
    number = r.get("zhanghao", "")
    if mode == 1:
        row, card_password = account(sim, number, r.get("mima", "")), r.get("cmima", "")
    else:  # mode 0 sends no account password; "mima" is the card's
        row = sim.db.execute("select zhanghao, mima, yue_fen, has_rate from accounts where zhanghao=?",
                             (number,)).fetchone()
        card_password = r.get("mima", "")
    if not row:
        return fail("帐号或密码错误")
    card = sim.db.execute("select mima, mianzhi, used from cards where kahao=?", (r.get("kahao", ""),)).fetchone()
    if not card or card[0] != card_password or card[2]:
        return fail("充值卡无效或已使用")
    # The service's own cards are sent with face value 0: the card carries its value.
    if r.get("mianzhi", "") not in ("0", card[1]):
        return fail("面值不符")
    added = parse_yuan(card[1]) or 0
    sim.db.execute("update cards set used=1 where kahao=?", (r.get("kahao", ""),))
    sim.db.execute("update accounts set yue_fen=yue_fen+? where zhanghao=?", (added, number))
    now = time.localtime()
    sim.db.execute("insert into payments values (?,?,?,?,?)",
                   (number, time.strftime("%Y-%m-%d", now), time.strftime("%H:%M:%S", now), card[1], "card"))
    return ok("充值成功，余额:%s元" % yuan_text(row[2] + added))


def in_range(day, start, end):
    """Dates as "YYYY-MM-DD"; a bound that is not such a date does not limit."""
    pattern = r"\d{4}-\d{2}-\d{2}"
    return ((not re.fullmatch(pattern, start) or day >= start) and
            (not re.fullmatch(pattern, end) or day <= end))


def quoted_list(rows):
    """The service's list text: single-quoted members and a trailing empty object."""
    items = ["{" + ",".join("'%s':'%s'" % (k, v) for k, v in row) + "}" for row in rows]
    return "[" + ",".join(items + ["{}"]) + "]"


def recharge_list(sim, mode, r):
    rows = sim.db.execute("select riqi, shijian, jine, qudao from payments where zhanghao=? order by riqi, shijian",
                          (r.get("zhanghao", ""),)).fetchall()
    rows = [x for x in rows if in_range(x[0], r.get("qishi", ""), r.get("jiezhi", ""))]
    return ok(quoted_list([[("riqi", a), ("shijian", b), ("jinE", c), ("qudao", d)] for a, b, c, d in rows]))


def call_list(sim, mode, r):
    if r["action"] == "getcalllistt" and not account(sim, r.get("zhanghao", ""), r.get("mima", "")):
        return fail("帐号或密码错误")
    rows = sim.db.execute("select beijiao, riqishijian, shichang, koufei from calls where zhanghao=? "
                          "order by riqishijian", (r.get("zhanghao", ""),)).fetchall()
    rows = [x for x in rows if in_range(x[1][:10], r.get("qishi", ""), r.get("jiezhi", ""))]
    return ok(quoted_list([[("beijiao", a), ("riqishijian", b), ("shichang", c), ("koufei", d)]
                           for a, b, c, d in rows]))


def transaction_number(sim, mode, r):
    amount = r.get("chongzhijine", "")
    if not amount.isdigit() or int(amount) <= 0:
        return fail("金额有误")
    tn = time.strftime("%Y%m%d%H%M%S") + "%06d" % random.randrange(1000000)
    sim.db.execute("insert into orders values (?,?,?,?)", (r.get("zhanghao", ""), "upmp", amount, tn))
    return ok(tn)


def signed_order(sim, mode, r):
    amount = r.get("jine", "")
    if not amount.isdigit() or int(amount) <= 0:
        return fail("金额有误")
    trade = time.strftime("%Y%m%d%H%M%S") + "%04d" % random.randrange(10000)
    order = ('partner="2088000000000000"&out_trade_no="%s"&subject="话费充值"&total_fee="%s"'
             '&sign_type="RSA"&sign="c2ltdWxhdGVk"' % (trade, amount))
    sim.db.execute("insert into orders values (?,?,?,?)", (r.get("benji", ""), "msp", amount, trade))
    return ok(order)


def feedback(sim, mode, r):
    if not account(sim, r.get("zhanghao", ""), r.get("mima", "")):
        return fail("帐号或密码错误")
    sim.db.execute("insert into feedback values (?,?)", (r.get("zhanghao", ""), r.get("fb_content", "")))
    return ok("感谢您的反馈！")


ACTIONS = {
    "login": login,
    "query": query,
    "sdvercode": vercode,
    "smsvercode": vercode,
    "reg": register,
    "getpswd": retrieve_password,
    "modpswd": modify_password,
    "call": call_back,
    "mchongzhi": card_recharge,
    "getrechargelist": recharge_list,
    "getcalllist": call_list,
    "getcalllistt": call_list,
    "chongzhi": transaction_number,
    "getsign": signed_order,
    "feedback": feedback,
}
