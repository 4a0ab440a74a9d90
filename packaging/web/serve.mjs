// SPDX-License-Identifier: MIT
// Serves a folder of static files on loopback, for the page of the programs: the page loads its
// WebAssembly, which a browser does not do from file://. Once it listens, and not before, it says
// so on standard error and prints the address, its one line on standard output.
// usage: node serve.mjs FOLDER [PORT]   (PORT 0, the default, takes any free port)
import { createServer } from 'node:http';
import { createReadStream, realpathSync, statSync } from 'node:fs';
import { extname, join, sep } from 'node:path';

const types = {
    '.html': 'text/html; charset=utf-8',
    '.js': 'text/javascript; charset=utf-8',
    '.mjs': 'text/javascript; charset=utf-8',
    '.css': 'text/css; charset=utf-8',
    '.wasm': 'application/wasm',
    '.txt': 'text/plain; charset=utf-8',
    '.png': 'image/png',
};

const [folder, portText = '0'] = process.argv.slice(2);
if (!folder || !/^[0-9]+$/.test(portText) || Number(portText) > 65535) {
    console.error('usage: node serve.mjs FOLDER [PORT]');
    process.exit(2);
}
let root;
try {
    root = realpathSync(folder);
} catch (e) {
    console.error(`serve.mjs: no folder ${folder} (${e.code})`);
    process.exit(1);
}

function refuse(response, status, text) {
    response.writeHead(status, { 'Content-Type': 'text/plain; charset=utf-8' });
    response.end(text + '\n');
}

const server = createServer((request, response) => {
    if (request.method !== 'GET' && request.method !== 'HEAD')
        return refuse(response, 405, 'only GET and HEAD');
    let path;
    try {
        path = decodeURIComponent(new URL(request.url, 'http://localhost').pathname);
    } catch {
        return refuse(response, 400, 'bad address');
    }
    if (path.endsWith('/'))
        path += 'index.html';
    // Only files inside the folder, however the path is spelt: resolved, links and all, first.
    let file;
    try {
        file = realpathSync(join(root, path));
    } catch {
        return refuse(response, 404, 'not found');
    }
    if (!file.startsWith(root + sep) || !statSync(file).isFile() || !types[extname(file)])
        return refuse(response, 404, 'not found');
    response.writeHead(200, { 'Content-Type': types[extname(file)], 'Cache-Control': 'no-store' });
    if (request.method === 'HEAD')
        return response.end();
    createReadStream(file).pipe(response);
});
server.on('error', (e) => {
    console.error(`serve.mjs: cannot listen on 127.0.0.1:${portText} (${e.code})`);
    process.exit(1);
});
server.listen(Number(portText), '127.0.0.1', () => {
    console.error(`Serving the page of filtergrid and filterrow from ${root} on loopback; open the address below`);
    console.error('in a browser with WebGL (Ctrl-C stops the server):');
    console.log(`http://127.0.0.1:${server.address().port}/`);
});
