#!/usr/bin/env python3
"""Writes the seed corpora of the fuzz targets under fuzz/corpus/<target>/ from the repository's
own files (assets/, tests/fixtures/) and a few hand-made cases. Bundles and files.txt come from a
package packed by sizzlewick-pack: pass its folder with --package (default out/demo/package)."""
import argparse, json, os, pathlib, shutil

ROOT = pathlib.Path(__file__).resolve().parent.parent
OUT = ROOT / "fuzz" / "corpus"


def put(target, name, data):
    d = OUT / target
    d.mkdir(parents=True, exist_ok=True)
    if isinstance(data, str):
        data = data.encode()
    (d / name).write_bytes(data)


def read(rel):
    return (ROOT / rel).read_bytes()


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--package", default=str(ROOT / "out" / "demo" / "package"))
    a = ap.parse_args()
    login = json.loads(read("tests/fixtures/restaurant/login.json"))
    configs = read("tests/fixtures/restaurant/configs.json")
    login_text = json.dumps(login, ensure_ascii=False)
    suite = ROOT / "tests/fixtures/JSONTestSuite/test_parsing"
    picks = sorted(p for p in suite.iterdir() if p.stat().st_size < 200)[::12]

    # JSON readers and the envelope.
    put("json_readers", "login.json", login_text)
    put("json_readers", "configs.json", configs)
    for p in picks:
        put("json_readers", p.name, p.read_bytes())
    envelopes = {
        "ok": {"code": 0, "data": login, "time": 1767225600, "event": ["Register"],
               "tag": {"user_id": "100001"}, "notification": [{"name": "OnRefresh", "value": 1}]},
        "messages": {"code": 0, "time": 1767225600, "data": [
            {"id": 7, "type": "reward", "text": "t", "items": [{"type": "money", "amount": 1.5}]}]},
        "balance": {"code": 0, "time": 1, "data": {"balance": {"chips": 5, "money": 1.25, "bring_coins": 3}}},
        "code1": {"code": 1, "msg": "maintenance", "time": 1},
        "code1100": {"code": 1100, "msg": "token invalid", "time": 1},
        "code1109": {"code": 1109, "msg": "account missing", "time": 1},
        "code1002": {"code": 1002, "msg": "signature mismatch", "time": 1},
        "nodata": {"code": 0, "time": 1},
        "nocode": {"data": {}, "time": 1},
    }
    for k, v in envelopes.items():
        put("envelope", k + ".json", json.dumps(v, ensure_ascii=False))
    put("envelope", "html.txt", "<!DOCTYPE html><html><body><h1>502 Bad Gateway</h1></body></html>")
    put("envelope", "truncated.json", json.dumps(envelopes["ok"])[:80])
    put("envelope", "array.json", "[1,2,3]")
    put("envelope", "empty.txt", "")

    # Sync messages: the login data, then a later hand-over.
    put("sync_message", "login.json", login_text)
    later = dict(login)
    later["game_info"] = dict(login["game_info"], level=4)
    put("sync_message", "login_then_sync.bin", login_text + "\0" + json.dumps(later, ensure_ascii=False))
    put("sync_message", "balance_only.json", json.dumps({"balance": {"chips": 1, "money": 2}}))

    # Native messages: tag #$# value #$# action.
    record = json.dumps({"network_firm_id": 2, "network_placement_id": "p9", "publisher_revenue": "1.2E-05",
                         "reward_custom_data": "u"})
    for action in (103, 104, 105, 108, 109, 110, 124, 133, 137, 138):
        put("native_message", f"action_{action}.txt", f"7#$#{record}#$#{action}")
    put("native_message", "login.txt", "0#$#wx-code-123#$#133")
    put("native_message", "two_parts.txt", "1#$#2")

    # Impression records.
    for i, rev in enumerate(["1.2E-05", "0.0123", "1,234.5", "-0.5", "1e-5", "79228162514264337593543950335"]):
        put("impression", f"record_{i}.json", json.dumps({"network_firm_id": i, "network_placement_id": f"p{i}",
                                                          "publisher_revenue": rev, "reward_custom_data": "x"}))
    put("impression", "number_revenue.json", '{"network_firm_id":2,"publisher_revenue":1.23E-05}')

    # Templates and scenes.
    for p in sorted((ROOT / "assets/scenes").rglob("*.json")):
        if p.stat().st_size <= 40000:
            put("template", p.parent.name + "_" + p.name, p.read_bytes())

    # Settings: the development file with its key values blanked.
    lines = []
    for line in read("assets/settings/dev.toml").decode().splitlines():
        if "Key" in line.split("=")[0] and "=" in line:
            line = line.split("=")[0] + '= "x"'
        lines.append(line)
    put("settings", "dev.toml", "\n".join(lines) + "\n")
    put("settings", "nested.toml", '[phone]\nmodel = "x"\nlist = [1, 2]\n[a.b]\nc = 1.5\n')
    put("settings", "bad_type.toml", "IsTest = \"yes\"\n")

    # Stored values: order, customer and prop caches, a long, counts, dates.
    order = json.dumps({"list_order": [{"menu_id": 2, "customer_id": 1, "way": 2, "chef_id": 0, "reward": 1, "bring_coins": 0, "isShow": True, "isCompleted": False}]})
    cust = json.dumps({"customers": [{"status": 1, "menu_id": 2, "customer_id": 7, "way": 2, "reward": 1, "bring_coins": 0}], "freeCustomers": [{"id": 5, "red_bag": 1, "bring_coins": 0}]})
    prop = json.dumps({"decorate_status": [1, 2, 0, 0]})
    counts = (3).to_bytes(4, "little") + (2).to_bytes(4, "little") + (1).to_bytes(4, "little") + (4).to_bytes(4, "little")
    put("prefs", "caches.bin", b"\0".join([order.encode(), cust.encode(), prop.encode(), b"1767225600", b"True",
                                          counts, b"1767225600", b"1767312000"]))
    put("prefs", "damaged.bin", b"\0".join([b"{", b"[]", b"null", b"-12.7", b"yes", b"\xff\xff\xff\x7f",
                                           b"abc", b""]))

    # Devserver: raw requests (first byte even, second the server), and signed game requests.
    raw = {
        "get_game": b"GET /api/upgrade/check?udid=1&signature=x HTTP/1.1\r\nHost: a\r\n\r\n",
        "post_game": b"POST /api/game/collect HTTP/1.1\r\nContent-Length: 13\r\n\r\n{\"a\":\"b\"}    ",
        "general": b"POST /api/login HTTP/1.1\r\nContent-Type: application/x-www-form-urlencoded\r\n"
                   b"Content-Length: 19\r\n\r\napp_key=k&sign=abc1",
        "files": b"GET /HotUpdate/1/files.txt HTTP/1.1\r\n\r\n",
        "chunked": b"POST /api/x HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n0\r\n\r\n",
        "pipelined": b"GET /api/configs HTTP/1.1\r\n\r\nGET /api/upgrade/check?a=%41 HTTP/1.1\r\n\r\nGET /",
        "continue": b"POST /api/game/customer HTTP/1.1\r\nExpect: 100-continue\r\nContent-Length: 2\r\n\r\n{}",
        "http10": b"GET /api/configs?x=%zz&y=%4 HTTP/1.0\r\nConnection: keep-alive\r\n\r\n",
        "bad_length": b"POST /api/game/collect HTTP/1.1\r\nContent-Length: -1\r\n\r\n",
        "huge_length": b"POST /api/game/collect HTTP/1.1\r\nContent-Length: 99999999999999999999\r\n\r\n",
        "no_version": b"GET /\r\n\r\n",
    }
    for i, (k, v) in enumerate(raw.items()):
        server = {"general": 1, "files": 2}.get(k, 0)
        put("devserver", "raw_" + k + ".bin", bytes([0, server]) + v)
    signed = {
        "collect": ("game/collect", "collect_info=[{\"table\":1,\"side\":0,\"orders\":[{\"customer_id\":1,\"menu_id\":1}]}]", True),
        "income": ("game/income", "network_name=Admob\nrevenue=0.1", True),
        "customer": ("game/customer", "type=1001", True),
        "message": ("message/mark", "message_id=1", True),
        "login": ("user/wx_login", "code=abc\nudid=1", False),
        "auto": ("user/auto_login", "token=zzz", False),
        "upgrade": ("upgrade/check", "version=1", False),
        "invite": ("custom_invite/redeem", "order=1", True),
    }
    for k, (ep, params, tok) in signed.items():
        put("devserver", "signed_" + k + ".bin", b"\x01" + ep.encode() + b"\0" + params.encode() + b"\0" + (b"t" if tok else b""))

    # Bundles, the manifest and files.txt from a packed package.
    pkg = pathlib.Path(a.package)
    if pkg.is_dir():
        for p in sorted(pkg.rglob("*")):
            if p.is_file() and p.stat().st_size <= 40000 and p.suffix in (".vexa3d", ""):
                if p.name in ("files.txt", "files.txt.sig"):
                    continue
                put("bundle", p.name, p.read_bytes())
        ft = next(pkg.rglob("files.txt"), None)
        if ft:
            sig = ft.with_name("files.txt.sig")
            put("file_list", "files.txt", ft.read_bytes())
            pub = ROOT / "out" / "dev-keys" / "update-sign.key.pub"
            if sig.exists():
                key = pub.read_bytes().strip() if pub.exists() else b"00" * 32
                put("file_list", "signed.bin", ft.read_bytes() + b"\0" + sig.read_bytes() + b"\0" + key)
    put("file_list", "unsafe.txt", "../etc/passwd|0123456789abcdef0123456789abcdef\n")
    put("file_list", "crlf.txt", "Lua/a.lua|0123456789ABCDEF0123456789abcdef\r\n\r\nb|x\n")
    put("bundle", "manifest.json", json.dumps({"bundles": [{"name": "a", "hash": "0" * 32, "dependencies": ["b"]},
                                                           {"name": "b", "hash": "1" * 32, "dependencies": []}]}))


if __name__ == "__main__":
    main()
