/*
 * Holds the fixed JSON bodies the samples' fake node returns, one QByteArray per answer. Each is
 * written as a raw string literal, so quotes need no escaping, and a \n inside stays a JSON escape
 * that the parser turns into a line break. Several answers leave fields out or empty on purpose,
 * so a screen shows its fallback beside the normal case. The constants are namespace-scope objects
 * built during static initialization, so reading them from another file's static initializer would
 * depend on initialization order.
 */
#include "sample_answers.h"

namespace orvane::sample_answers {

// Holds 32 points of three kinds: 7 "node", 5 "storage" and 20 "peer". Some points share exact
// coordinates with points of another kind, so markers overlap. Many peers have an empty label and
// some an empty city too. Non-ASCII city names are the source file's own bytes, so it must stay
// UTF-8.
const QByteArray meshMap = R"({"points":[
  {"kind":"node","lat":40.71,"lon":-74.01,"label":"orvane-us","city":"New York"},
  {"kind":"node","lat":51.51,"lon":-0.13,"label":"orvane-uk","city":"London"},
  {"kind":"node","lat":35.68,"lon":139.65,"label":"orvane-east","city":"Tokyo"},
  {"kind":"node","lat":50.11,"lon":8.68,"label":"mesh.frankfurt.example","city":"Frankfurt"},
  {"kind":"node","lat":-23.55,"lon":-46.63,"label":"nodo-sp","city":"São Paulo"},
  {"kind":"node","lat":1.35,"lon":103.82,"label":"sg-1","city":"Singapore"},
  {"kind":"node","lat":-33.87,"lon":151.21,"label":"harbour-node","city":"Sydney"},
  {"kind":"storage","lat":52.37,"lon":4.90,"label":"vault-ams","city":"Amsterdam"},
  {"kind":"storage","lat":43.65,"lon":-79.38,"label":"vault-yyz","city":"Toronto"},
  {"kind":"storage","lat":37.57,"lon":126.98,"label":"vault-icn","city":"Seoul"},
  {"kind":"storage","lat":-26.20,"lon":28.05,"label":"vault-jnb","city":"Johannesburg"},
  {"kind":"storage","lat":51.51,"lon":-0.13,"label":"vault-lhr","city":"London"},
  {"kind":"peer","lat":51.51,"lon":-0.13,"label":"","city":""},
  {"kind":"peer","lat":48.86,"lon":2.35,"label":"mira's laptop","city":"Paris"},
  {"kind":"peer","lat":40.42,"lon":-3.70,"label":"","city":"Madrid"},
  {"kind":"peer","lat":59.33,"lon":18.07,"label":"","city":"Stockholm"},
  {"kind":"peer","lat":55.76,"lon":37.62,"label":"","city":"Moscow"},
  {"kind":"peer","lat":19.43,"lon":-99.13,"label":"","city":"Mexico City"},
  {"kind":"peer","lat":34.05,"lon":-118.24,"label":"studio-pc","city":"Los Angeles"},
  {"kind":"peer","lat":47.61,"lon":-122.33,"label":"","city":"Seattle"},
  {"kind":"peer","lat":41.88,"lon":-87.63,"label":"","city":"Chicago"},
  {"kind":"peer","lat":-34.60,"lon":-58.38,"label":"","city":"Buenos Aires"},
  {"kind":"peer","lat":6.52,"lon":3.38,"label":"","city":"Lagos"},
  {"kind":"peer","lat":30.04,"lon":31.24,"label":"","city":"Cairo"},
  {"kind":"peer","lat":28.61,"lon":77.21,"label":"","city":"Delhi"},
  {"kind":"peer","lat":19.08,"lon":72.88,"label":"","city":"Mumbai"},
  {"kind":"peer","lat":13.76,"lon":100.50,"label":"","city":"Bangkok"},
  {"kind":"peer","lat":22.32,"lon":114.17,"label":"","city":"Hong Kong"},
  {"kind":"peer","lat":-36.85,"lon":174.76,"label":"","city":"Auckland"},
  {"kind":"peer","lat":64.15,"lon":-21.94,"label":"","city":"Reykjavík"},
  {"kind":"peer","lat":-1.29,"lon":36.82,"label":"","city":"Nairobi"},
  {"kind":"peer","lat":35.68,"lon":139.65,"label":"","city":"Tokyo"}
]})";

// Of the seven entries, one has no name and one has no owner_name, and one name is long enough to
// wrap or be cut.
const QByteArray publicBeings = R"({"beings":[
  {"being_id":"atlas","name":"Atlas","owner_name":"nova"},
  {"being_id":"wren","name":"Wren the Archivist","owner_name":"mira"},
  {"being_id":"lumen","name":"Lumen","owner_name":"nova"},
  {"being_id":"orrin-7","owner_name":"kestrel"},
  {"being_id":"sable","name":"Sable"},
  {"being_id":"tidewatcher","name":"The Tidewatcher of the Northern Reach","owner_name":"mira"},
  {"being_id":"quill","name":"Quill","owner_name":"kestrel"}
]})";

// An empty array rather than a missing key, for the screen's empty state.
const QByteArray noPublicBeings = R"({"beings":[]})";

// Twelve memories kept: the card counts them.
const QByteArray wrenRecord = R"({"state":{
  "identity":{"base":"I am Wren, keeper of the long record. I file what matters, I forget what does not, and I can tell you why I kept each thing."},
  "memory":[{},{},{},{},{},{},{},{},{},{},{},{}]
}})";

// Both grants give the same capability and differ only in auto_accept, so both settings show side
// by side.
const QByteArray sharedInfo = R"({"name":"Atlas","is_owner":true,"grants":[
  {"subject":"e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855","capability":"push","auto_accept":true},
  {"subject":"9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08","capability":"push","auto_accept":false}
]})";

// The second name comes with spaces around it, as a node may send it: the
// card shows it trimmed. The third being has no name: its id stands in.
const QByteArray hubBeings = R"({"beings":[
  {"being_id":"atlas","name":"Atlas","role":"owner","sharded":true,"shards":6,"holders":3,"k":3,"n":6},
  {"being_id":"wren","name":"  Wren the Archivist ","role":"owner"},
  {"being_id":"lumen","role":"editor","sharded":true,"shards":4,"holders":2,"k":2,"n":4}
]})";

// Files appear with and without the image flag and with no "by", a "being" source, or a "merge"
// source naming who. The first summary is long and holds an escaped line break.
const QByteArray atlasFiles = R"({"name":"Atlas","is_owner":true,
"files":[
  {"path":"avatar.jpg","bytes":48211,"image":true,"by":{"src":"being"}},
  {"path":"maps/coast-road.md","bytes":1893,"by":{"src":"being"}},
  {"path":"maps/lighthouse.png","bytes":220518,"image":true},
  {"path":"voice/greeting.m4a","bytes":91734},
  {"path":"journal/2026-12.md","bytes":4410,"by":{"src":"merge","who":"mira.cartographer"}}
],
"resources":[
  {"summary":"Field notes on coastal erosion along the western cliffs, collected over three summers of walking\nand more"},
  {"summary":"Star charts for the northern hemisphere"}
]})";

// The second proposal has only an id and a summary, with no author_name or message.
const QByteArray atlasProposals = R"({"prs":[
  {"id":"p1","author_name":"Mira","message":"Add the tide tables for March","summary":"1 file added: tides/march.md"},
  {"id":"p2","summary":"1 file changed: maps/coast-road.md"}
]})";

// The content is escaped text, decoded into Markdown with a heading and a list.
const QByteArray coastRoad =
    R"({"enc":"utf8","content":"# The coast road\n\nLeave before dawn. The first village is 14 km north; the bakery opens at six.\n\n- Lighthouse: closed Mondays\n- Tide tables: see March\n- Fox den near the second bridge"})";

// Each history entry pairs a "u" line with a "b" line.
const QByteArray atlasWake = R"({"history":[
  {"u":"Morning, Atlas. I couldn't sleep — my head was full of the trip.",
   "b":"Morning. Then let's empty it onto the map: where does the trip start, and what part keeps you awake?"},
  {"u":"The coast road. Can you show me what dawn there might look like?",
   "b":"Here is the first light over the hills, with a fox who got up earlier than both of us."}
]})";

const QByteArray atlasInfo = R"({"name":"Atlas","is_owner":true,"model":"mistral",
  "base":"I am Atlas — a patient cartographer of ideas. I keep the map of what we have learned together."})";

// Matches atlasInfo except for the added unseal_at, an ISO 8601 UTC time.
const QByteArray atlasSealedInfo = R"({"name":"Atlas","is_owner":true,"model":"mistral",
  "base":"I am Atlas — a patient cartographer of ideas. I keep the map of what we have learned together.",
  "unseal_at":"2031-05-01T00:00:00Z"})";

// The two proposals of atlasProposals, plus a third with an author.
const QByteArray threeProposals = R"({"prs":[
  {"id":"p1","author_name":"Mira","message":"Add the tide tables for March","summary":"1 file added: tides/march.md"},
  {"id":"p2","summary":"1 file changed: maps/coast-road.md"},
  {"id":"p3","author_name":"Kestrel","message":"A note on the lighthouse","summary":"1 file added: notes/lighthouse.md"}
]})";

const QByteArray noProposals = R"({"prs":[]})";

// The version numbers skip 2 and only one entry is locked, so the list cannot assume consecutive
// numbers.
const QByteArray atlasVersions = R"({"history":[
  {"version":1,"message":"created","ts":"2026-09-02T10:12:00Z"},
  {"version":3,"message":"before the long trip","ts":"2026-10-14T19:40:00Z","locked":true},
  {"version":4,"message":"set model mistral","ts":"2026-11-30T08:05:00Z"},
  {"version":5,"message":"edited identity","ts":"2026-12-15T21:17:00Z"}
]})";

// A single "reply" field holding the whole answer.
const QByteArray nudgeReply = R"({"reply":"Still here. The coast road can wait until you are ready."})";

} // namespace orvane::sample_answers
