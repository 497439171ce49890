#!/usr/bin/env python3
"""Writes the seed corpora of the fuzz targets under fuzz/corpus/<target>/ from the repository's
own files (assets/, tests/fixtures/) and a few hand-made cases. Bundles and files.txt come from a
package packed by sizzlewick-pack: pass its folder with --package (default out/demo/package)."""
import argparse, json, os, pathlib, shutil, sqlite3, struct, tempfile, zlib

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


def png(width, height, color_type, depth, rows):
    """A PNG of the given raw rows (each with its filter byte)."""
    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF)
    head = struct.pack(">IIBBBBB", width, height, depth, color_type, 0, 0, 0)
    out = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", head)
    if color_type == 3:
        out += chunk(b"PLTE", bytes([255, 0, 0, 0, 255, 0, 0, 0, 255]))
    return out + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b"")


def vault_db(rows):
    """A vault database file with the given (key, nonce, box) rows."""
    with tempfile.TemporaryDirectory() as d:
        path = os.path.join(d, "vault.db")
        db = sqlite3.connect(path)
        db.execute("CREATE TABLE secrets(key TEXT PRIMARY KEY NOT NULL, nonce BLOB NOT NULL, box BLOB NOT NULL)")
        db.executemany("INSERT INTO secrets VALUES(?, ?, ?)", rows)
        db.commit()
        db.close()
        return pathlib.Path(path).read_bytes()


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

    # The server's configuration answer.
    put("configs", "configs.json", configs)
    cfg = json.loads(configs)
    put("configs", "truncated.json", configs[:300])
    put("configs", "array.json", "[]")
    put("configs", "wrong_types.json", json.dumps({"refresh": {"login": "x"}, "game_feature_configs": {
        "menu": [{"order": "1", "level_configs": [{"level": 1.5, "time": -3, "speed": "fast"}]}],
        "chef": {"order": 1}}, "custom_invite": {"redeem": [1, 2], "small_task": {"1": 5}}}))
    put("configs", "no_levels.json", json.dumps({"game_feature_configs": {"chef": [{"order": 1}, {"order": -7}]}}))

    # Invite records: the referral information and the two histories.
    friend = {"user_id": "100002", "progress": 3, "target": 5, "nickname": "\u5c0f\u660e", "headimgurl": "",
              "active": 1, "assist": 0, "reward_money": 0.5, "daily_reward_money": 0.1, "created_at": "2026-01-01 08:00:00"}
    info = {"custom_invite": {"invites": [friend, dict(friend, active=0)], "invites_not_register": [friend],
                              "invite_code": "AB12", "invite_url": "http://127.0.0.1/i", "invite_by": "",
                              "redeem_chance": {"1": 1, "2": 0}, "task_claim_small": {"1": 1},
                              "invite_success": 1, "task_claim_large": 0}}
    put("invite_records", "info.json", json.dumps(info, ensure_ascii=False))
    put("invite_records", "redeem_history.json", json.dumps({"custom_invite_redeem_history": [
        {"cash_id": 1, "status": 3, "money": 0.3, "created_at": "2026-01-01 00:00:00", "updated_at": "2026-13-40 99:99:99"}]}))
    put("invite_records", "cash_history.json", json.dumps({"custom_invite_cash_history": [
        {"type": "1", "guest": "100002", "amount": 0.1, "created_at": "2026-01-01T00:00:00"}, {"created_at": ""}]}))
    put("invite_records", "wrong_types.json", json.dumps({"custom_invite": {"invites": {"a": 1}, "redeem_chance": [1]}}))
    put("invite_records", "section_not_object.json", json.dumps({"custom_invite": 5}))

    # General back-end answers.
    for k, v in {"ok": {"status": 1, "info": "ok"}, "config": {"status": 1, "info": "ok", "data": {
                 "zorn_compete": "1", "n": 2, "o": {"a": [1]}, "z": None}},
                 "error": {"status": 0, "info": "sign error"}, "strings": {"status": "1", "info": 5, "data": []}}.items():
        put("backend_answer", k + ".json", json.dumps(v))
    put("backend_answer", "html.txt", "<html>502</html>")
    put("backend_answer", "array.json", "[{}]")

    # Answers to the older game server client.
    put("legacy_answer", "login.json", json.dumps({"code": 0, "time": 1767225600, "data": {
        "user_id": "100001", "media_source": "Organic", "configs": {"a": 1}}}))
    for k in envelopes:
        put("legacy_answer", k + ".json", json.dumps(envelopes[k], ensure_ascii=False))
    put("legacy_answer", "html.txt", "<!DOCTYPE html><html></html>")

    # Version check answers: every kind, the data alone and inside an envelope.
    for kind in range(5):
        d = {"upgrade": kind, "url": "http://127.0.0.1:1/update", "check_url": "http://127.0.0.1:1/check",
             "version": 7}
        put("version_check", f"kind_{kind}.json", json.dumps(d))
        put("version_check", f"envelope_{kind}.json", json.dumps({"code": 0, "data": d, "time": 1}))
    put("version_check", "strings.json", json.dumps({"upgrade": "2", "version": "9.5", "url": 3}))
    put("version_check", "no_kind.json", json.dumps({"url": "x"}))

    # Avatar pictures: RGBA, RGB, grey, palette and 16-bit pictures, and broken ones.
    rgba = png(2, 2, 6, 8, b"".join(b"\0" + bytes([255, 0, 0, 255, 0, 255, 0, 128]) for _ in range(2)))
    put("avatar_image", "rgba.png", rgba)
    put("avatar_image", "rgb.png", png(3, 1, 2, 8, b"\0" + bytes(range(9))))
    put("avatar_image", "grey.png", png(4, 2, 0, 8, b"\1" + bytes([10, 20, 30, 40]) + b"\2" + bytes([1, 2, 3, 4])))
    put("avatar_image", "palette.png", png(3, 1, 3, 8, b"\0" + bytes([0, 1, 2])))
    put("avatar_image", "deep.png", png(1, 1, 6, 16, b"\0" + bytes(range(8))))
    put("avatar_image", "truncated.png", rgba[:40])
    put("avatar_image", "huge_header.png", png(16384, 16384, 0, 8, b"\0"))
    put("avatar_image", "not_png.txt", "<html>404</html>")

    # Vault files: a key (no NUL byte, which splits the parts), then the database file.
    key = bytes(range(1, 33))
    rows = [("PlayerAuth", b"\1" * 24, b"\2" * 40), ("PlayerPassword", b"\3" * 5, b"\4" * 3)]
    put("vault_file", "key_and_db.bin", key + b"\0" + vault_db(rows))
    put("vault_file", "key_only.bin", key)
    put("vault_file", "short_key.bin", key[:7] + b"\0" + vault_db([]))
    put("vault_file", "not_a_db.bin", key + b"\0" + b"SQLite format 3\0" + b"\xff" * 200)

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

    # The devserver's HTTP front: the first byte odd when the peer closes after the bytes.
    front = {
        "get": b"GET /api/configs?a=1&b=%41 HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n",
        "post": b"POST /api/game/collect HTTP/1.1\r\nContent-Length: 9\r\n\r\n{\"a\":\"b\"}",
        "pipelined": b"GET /a HTTP/1.1\r\n\r\nPOST /b HTTP/1.1\r\nContent-Length: 2\r\n\r\n{}GET /c HTTP/1.0\r\n\r\n",
        "continue": b"POST /x HTTP/1.1\r\nExpect: 100-continue\r\nContent-Length: 40\r\n\r\n{",
        "chunked": b"POST /x HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n0\r\n\r\n",
        "bad_length": b"POST /x HTTP/1.1\r\nContent-Length: 1x\r\n\r\n",
        "huge_length": b"POST /x HTTP/1.1\r\nContent-Length: 99999999999999999999\r\n\r\n",
        "two_lengths": b"POST /x HTTP/1.1\r\nContent-Length: 1\r\ncontent-length : 3\r\n\r\nabc",
        "no_colon": b"GET / HTTP/1.1\r\nbroken header\r\n\r\n",
        "no_version": b"GET /\r\n\r\n",
        "keep_alive": b"GET /%2e%2e/files?x=%zz HTTP/1.0\r\nConnection: keep-alive\r\n\r\n",
        "half": b"GET /api/configs HTTP/1.1\r\nHost: a",
    }
    for k, v in front.items():
        put("http_front", k + ".bin", b"\0" + v)
    put("http_front", "closed_half.bin", b"\1" + front["continue"])

    # Cause lines: byte 0 says answered (bit 0) and the status, byte 1 the excerpt's length;
    # then the answer, the transfer's error and the request sent, split at NUL.
    def cause(answered, status_index, max_len, text, error=b"", sent=b""):
        return bytes([(status_index << 1) | answered, max_len]) + text + b"\0" + error + b"\0" + sent
    put("answer_cause", "success.bin", cause(1, 0, 60, b'{"code":0,"data":{}}'))
    put("answer_cause", "maintenance.bin", cause(1, 0, 60, b'{"code":1,"msg":"maintenance"}'))
    put("answer_cause", "clock_query.bin", cause(1, 0, 60, b'{"code":1003,"msg":"timestamp","time":1767225600}',
                                                  b"", b"/api/game/collect?udid=1&timestamp=1767225000&signature=x"))
    put("answer_cause", "clock_body.bin", cause(1, 0, 60, b'{"code":1003,"time":1767225600}', b"",
                                                 b'{"timestamp":1767226000,"udid":"1"}'))
    put("answer_cause", "html.bin", cause(1, 9, 20, b"<html><body>502 Bad Gateway</body></html>"))
    put("answer_cause", "utf8.bin", cause(1, 0, 7, '{"code":5,"msg":"服务器繁忙\u0001"}'.encode()))
    put("answer_cause", "array.bin", cause(1, 0, 60, b"[1,2]"))
    put("answer_cause", "empty_404.bin", cause(1, 7, 60, b"", b"Not Found"))
    put("answer_cause", "no_answer.bin", cause(0, 1, 60, b"", b"Connection refused"))

    # WAV files.
    def wav(fmt, channels, rate, bits, data, extra=b""):
        block = channels * bits // 8
        f = struct.pack("<HHIIHH", fmt, channels, rate, rate * block, block, bits)
        body = b"WAVE" + b"fmt " + struct.pack("<I", len(f)) + f + extra + b"data" + struct.pack("<I", len(data)) + data
        return b"RIFF" + struct.pack("<I", len(body)) + body
    put("wav", "pcm16.wav", wav(1, 2, 44100, 16, bytes(64)))
    put("wav", "float32.wav", wav(3, 1, 48000, 32, bytes(32)))
    put("wav", "mono8.wav", wav(1, 1, 8000, 8, bytes(9)))
    put("wav", "list_chunk.wav", wav(1, 1, 22050, 16, bytes(8), b"LIST" + struct.pack("<I", 3) + b"abc\0"))
    put("wav", "short_fmt.wav", b"RIFF\x10\0\0\0WAVEfmt \x04\0\0\0\1\0\1\0")
    put("wav", "past_end.wav", wav(1, 1, 8000, 16, bytes(4))[:-2])
    put("wav", "clip.json", json.dumps({"length": 1.5, "frequency": 44100}))

    # Script addresses and escapes.
    for i, text in enumerate(["https://me@example.invalid:8443/invite/SZ1?c=a%26b#top", "http://127.0.0.1/",
                              "http://[::1]:8080/api?x=1", "ftp://h:21", "wss://a.b:443/p#f", "h://x:99999",
                              "no scheme", "http://h:/", "http://[::1/", "a%2Fb%zz%4 %C3%A9", "\u00e9\u4e2d~-._ *"]):
        put("uri", f"text_{i}.txt", text)


if __name__ == "__main__":
    main()
