#!/usr/bin/env python3
"""Records real answers of the development node into this folder.

Run by hand when the node's answers change (needs python3-cryptography):

    tests/data/answers/record.py build/tools/devnode/orvane-devnode

It starts a throw-away node with test switches on, plays one owner and one
friend through every signed-in call the client reads, and writes each raw
answer body to <name>.json. The hostile and malformed fixtures beside them
are written by hand.
"""
import hashlib, json, os, subprocess, sys, tempfile, time, urllib.request
from cryptography.hazmat.primitives.asymmetric.ed25519 import Ed25519PrivateKey
from cryptography.hazmat.primitives import serialization

here = os.path.dirname(os.path.abspath(__file__))
node_bin = sys.argv[1]
data = tempfile.mkdtemp()
ready = os.path.join(data, "ready")
page_dir = tempfile.mkdtemp()
proc = subprocess.Popen([node_bin, "--port", "0", "--data-dir", data, "--ready-file", ready, "--admin",
                         "--allow-private-fetch", "--label", "orvane-dev", "--region", "eu-west", "--city", "London",
                         "--maintainer-key", os.path.join(os.path.dirname(node_bin), "../../../tools/devnode/dev-maintainer.seed")],
                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
try:
    while not os.path.exists(ready) or not open(ready).read().strip():
        time.sleep(0.05)
    base = open(ready).read().split()[0]

    def call(method, path, body=None, token=None):
        req = urllib.request.Request(base + path, method=method,
                                     data=None if body is None else json.dumps(body, separators=(",", ":")).encode())
        req.add_header("Content-Type", "application/json")
        if token:
            req.add_header("X-Orvane-Token", token)
        try:
            with urllib.request.urlopen(req) as r:
                return r.read()
        except urllib.error.HTTPError as e:
            return e.read()

    class Who:
        def __init__(self, seed):
            self.key = Ed25519PrivateKey.from_private_bytes(seed)
            self.seed = seed
            self.pub = self.key.public_key().public_bytes(serialization.Encoding.Raw, serialization.PublicFormat.Raw).hex()
            ch = json.loads(call("POST", "/auth/challenge", {"pubkey": self.pub}))["challenge"]
            sig = self.key.sign(ch.encode()).hex()
            self.token = json.loads(call("POST", "/auth/login", {"pubkey": self.pub, "challenge": ch, "sig": sig}))["token"]

        def vk(self, being):
            return hashlib.sha256(self.seed + being.encode()).hexdigest()

        def post(self, path, body):
            return call("POST", path, body, self.token)

    def keep(name, raw):
        with open(os.path.join(here, name + ".json"), "wb") as f:
            f.write(raw)

    owner, pal = Who(bytes(range(32))), Who(bytes(range(1, 33)))
    b = "atlas"
    owner.post("/create", {"being_id": b, "vault_key": owner.vk(b), "seed": {"name": "Atlas", "base": "I carry the sky.",
               "layers": {}, "stats": {"focus": 12, "warmth": 7, "openness": 3}}})
    owner.post("/talk", {"being_id": b, "text": "Hello, who are you?", "vault_key": owner.vk(b)})
    keep("talk", owner.post("/talk", {"being_id": b, "text": "Draw me a picture of the sky", "vault_key": owner.vk(b)}))
    owner.post("/file_write", {"being_id": b, "path": "notes/sky.md", "content": "# Blue", "vault_key": owner.vk(b)})
    owner.post("/resource", {"being_id": b, "title": "Sky", "text": "Mostly blue.", "vault_key": owner.vk(b)})
    keep("save", owner.post("/save", {"being_id": b, "message": "set model tiny", "lock": False, "vault_key": owner.vk(b)}))
    # The node checks the owner's signature over the grant's signed form.
    issued = int(time.time())
    canon = {"being": b, "capability": "push", "expires": issued + 86400 * 30, "grantor": owner.pub,
             "issued": issued, "subject": pal.pub}
    text = json.dumps(canon, separators=(",", ":"), ensure_ascii=False)
    granted = owner.post("/grant", {"grant": dict(canon, sig=owner.key.sign(text.encode()).hex())})
    assert b'"error"' not in granted, granted
    pal.post("/pr/create", {"being_id": b, "message": "add ideas", "changes": [{"path": "ideas.md", "content": "roses"}]})
    pal.post("/pr/create", {"being_id": b, "message": "replant", "changes": [{"path": "notes/sky.md", "content": "grey"}]})
    keep("pr_list", owner.post("/pr/list", {"being_id": b, "status": "open"}))
    prs = json.loads(owner.post("/pr/list", {"being_id": b, "status": "open"}))["prs"]
    keep("pr_merge", owner.post("/pr/merge", {"being_id": b, "pr_id": prs[0]["id"]}))
    owner.post("/file_write", {"being_id": b, "path": "notes/sky.md", "content": "# Red", "vault_key": owner.vk(b)})
    keep("pr_merge_conflict", owner.post("/pr/merge", {"being_id": b, "pr_id": prs[1]["id"]}))
    keep("being_info", owner.post("/being_info", {"being_id": b, "vault_key": owner.vk(b)}))
    keep("wake", owner.post("/wake", {"being_id": b, "vault_key": owner.vk(b)}))
    keep("history", owner.post("/history", {"being_id": b}))
    keep("file_read", owner.post("/file_read", {"being_id": b, "path": "notes/sky.md", "vault_key": owner.vk(b)}))
    keep("beings", owner.post("/beings", {}))
    keep("being_info_refused", owner.post("/being_info", {"being_id": "nobody", "vault_key": owner.vk("nobody")}))
    owner.post("/publish", {"being_id": b, "vault_key": owner.vk(b)})
    keep("public", call("GET", "/public"))
    keep("health", call("GET", "/health?json=1"))
    keep("mesh_map", call("GET", "/mesh/map"))
    keep("mesh_nodes", call("GET", "/mesh/nodes"))
finally:
    proc.terminate()
    proc.wait()
