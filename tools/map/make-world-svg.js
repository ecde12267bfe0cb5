#!/usr/bin/env node
// Projects Natural Earth land (public domain, from the world-atlas package)
// into the app's world map drawing, assets/map/world.svg.
//
// The drawing is 2000 x 857 units and uses exactly the projection the map
// screen places its pins with:
//   x = 1005 + 5.213 * lon,   y = 503.9 - 6.322 * lat
// One turn of longitude is 5.213 * 360 = 1876.7 units, narrower than the
// drawing, so the land is drawn three times (shifted by -360, 0 and +360
// degrees); otherwise both edges would show empty sea.
//
// Run by hand after `npm install` in this directory:
//   node make-world-svg.js [--scale 50m|110m] [--tolerance UNITS] [--out PATH]
'use strict';

const fs = require('fs');
const path = require('path');
const topojson = require('topojson-client');

const WIDTH = 2000;
const HEIGHT = 857;
const LAND_FILL = '#1b2538';
const MAX_BYTES = 300 * 1024;

function arg(name, fallback) {
    const i = process.argv.indexOf(name);
    return i > 0 && i + 1 < process.argv.length ? process.argv[i + 1] : fallback;
}

const scale = arg('--scale', '50m');
let tolerance = Number(arg('--tolerance', '0.35'));
const out = arg('--out', path.join(__dirname, '..', '..', 'assets', 'map', 'world.svg'));

const project = (lon, lat) => [1005 + 5.213 * lon, 503.9 - 6.322 * lat];

// Douglas-Peucker on a closed ring, in drawing units: the drawing is shown a
// few hundred to a couple of thousand pixels wide, so detail finer than a
// third of a unit is never seen and only costs bytes.
function simplify(points, tol) {
    if (points.length <= 4 || tol <= 0)
        return points;
    const keep = new Uint8Array(points.length);
    keep[0] = keep[points.length - 1] = 1;
    const stack = [[0, points.length - 1]];
    const tol2 = tol * tol;
    while (stack.length) {
        const [a, b] = stack.pop();
        const [ax, ay] = points[a];
        const [bx, by] = points[b];
        const dx = bx - ax;
        const dy = by - ay;
        const len2 = dx * dx + dy * dy;
        let worst = -1;
        let worstD = tol2;
        for (let i = a + 1; i < b; ++i) {
            const [px, py] = points[i];
            let d;
            if (len2 === 0) {
                d = (px - ax) ** 2 + (py - ay) ** 2;
            } else {
                const cross = (px - ax) * dy - (py - ay) * dx;
                d = (cross * cross) / len2;
            }
            if (d > worstD) {
                worstD = d;
                worst = i;
            }
        }
        if (worst >= 0) {
            keep[worst] = 1;
            stack.push([a, worst], [worst, b]);
        }
    }
    return points.filter((_, i) => keep[i]);
}

// One ring as path data, shifted by `dx` units: an absolute move, then
// relative lines in tenths of a unit (rounded once, so the sum of the steps
// lands exactly where the absolute points do).
function ringPath(ring, dx) {
    const tenths = ring.map(([x, y]) => [Math.round((x + dx) * 10), Math.round(y * 10)]);
    const pts = [];
    for (const p of tenths) {
        const last = pts[pts.length - 1];
        if (!last || last[0] !== p[0] || last[1] !== p[1])
            pts.push(p);
    }
    if (pts.length > 1 && pts[0][0] === pts[pts.length - 1][0] && pts[0][1] === pts[pts.length - 1][1])
        pts.pop();
    if (pts.length < 3)
        return '';
    const num = (t) => {
        const s = (t / 10).toFixed(1).replace(/\.0$/, '');
        return s.replace(/^(-?)0\./, '$1.');
    };
    let d = 'M' + num(pts[0][0]) + ' ' + num(pts[0][1]) + 'l';
    for (let i = 1; i < pts.length; ++i) {
        const ddx = num(pts[i][0] - pts[i - 1][0]);
        const ddy = num(pts[i][1] - pts[i - 1][1]);
        // A minus sign separates numbers by itself.
        d += (i === 1 ? '' : ddx.startsWith('-') ? '' : ' ') + ddx + (ddy.startsWith('-') ? '' : ' ') + ddy;
    }
    return d + 'z';
}

// Rings that cross the antimeridian jump between +180 and -180 degrees; drawn
// flat, the jump would streak across the whole map. Such a ring is made
// continuous instead (its far part runs past 180 degrees), and the shifted
// copies draw it on both sides. A ring that circles a pole (Antarctica) does
// not close when unwrapped and is kept as it is; it lies below the drawing.
function unwrap(ring) {
    let shift = 0;
    const out = [ring[0]];
    for (let i = 1; i < ring.length; ++i) {
        const d = ring[i][0] - ring[i - 1][0];
        if (d > 180)
            shift -= 360;
        else if (d < -180)
            shift += 360;
        out.push([ring[i][0] + shift, ring[i][1]]);
    }
    return shift === 0 ? out : ring;
}

function bounds(ring, dx) {
    let x0 = Infinity, y0 = Infinity, x1 = -Infinity, y1 = -Infinity;
    for (const [x, y] of ring) {
        x0 = Math.min(x0, x + dx);
        x1 = Math.max(x1, x + dx);
        y0 = Math.min(y0, y);
        y1 = Math.max(y1, y);
    }
    return [x0, y0, x1, y1];
}

function build(tol) {
    const file = require.resolve(`world-atlas/land-${scale}.json`);
    const topo = JSON.parse(fs.readFileSync(file, 'utf8'));
    const land = topojson.feature(topo, topo.objects.land);
    const rings = [];
    const features = land.type === 'FeatureCollection' ? land.features : [land];
    for (const feature of features) {
        const g = feature.geometry;
        const polys = g.type === 'Polygon' ? [g.coordinates] : g.type === 'MultiPolygon' ? g.coordinates : [];
        for (const poly of polys)
            for (const ring of poly)
                rings.push(simplify(unwrap(ring).map(([lon, lat]) => project(lon, lat)), tol));
    }
    const turn = 5.213 * 360;
    const paths = [];
    for (const dx of [-turn, 0, turn]) {
        let d = '';
        for (const ring of rings) {
            const [x0, y0, x1, y1] = bounds(ring, dx);
            // Rings wholly outside the drawing are left out.
            if (x1 < 0 || x0 > WIDTH || y1 < 0 || y0 > HEIGHT)
                continue;
            d += ringPath(ring, dx);
        }
        if (d)
            paths.push(`<path d="${d}"/>`);
    }
    return (
        `<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 ${WIDTH} ${HEIGHT}" width="${WIDTH}" height="${HEIGHT}">\n` +
        `<!-- Land: Natural Earth (public domain) via world-atlas ${scale}; x = 1005 + 5.213*lon, y = 503.9 - 6.322*lat; drawn at -360, 0, +360 degrees. Made by tools/map/make-world-svg.js. -->\n` +
        `<g fill="${LAND_FILL}" fill-rule="evenodd">\n${paths.join('\n')}\n</g>\n</svg>\n`
    );
}

let svg = build(tolerance);
while (Buffer.byteLength(svg) > MAX_BYTES && tolerance < 4) {
    tolerance *= 1.5;
    svg = build(tolerance);
}
fs.mkdirSync(path.dirname(out), { recursive: true });
fs.writeFileSync(out, svg);
console.log(`${out}: ${Buffer.byteLength(svg)} bytes, land ${scale}, tolerance ${tolerance.toFixed(2)} units`);
