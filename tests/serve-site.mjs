// A static file server for the built site on 127.0.0.1, at a path of the caller's choosing, as
// any static host would serve it.
import { createServer } from 'node:http';
import { readFile } from 'node:fs/promises';
import { extname, join, normalize } from 'node:path';

const types = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.wasm': 'application/wasm',
};

// Resolves to { url, requested, close() } once the server listens on a free port; requested holds
// the path of every request that reached the server, in order, answered or not.
export function serveSite(siteDir, basePath = '/') {
  const requested = [];
  const server = createServer(async (request, response) => {
    const path = new URL(request.url, 'http://127.0.0.1').pathname;
    requested.push(path);
    const relative = path.startsWith(basePath) ? path.slice(basePath.length) || 'index.html' : null;
    // Nothing outside the site folder, whatever the request says.
    const file = relative === null ? null : normalize(join(siteDir, relative));
    try {
      if (file === null || !file.startsWith(normalize(siteDir))) {
        throw new Error('outside the site');
      }
      const body = await readFile(file);
      const type = types[extname(file)] ?? 'application/octet-stream';
      response.writeHead(200, { 'Content-Type': type });
      response.end(body);
    } catch {
      response.writeHead(404).end();
    }
  });
  return new Promise((resolve) => {
    server.listen(0, '127.0.0.1', () => {
      resolve({
        url: `http://127.0.0.1:${server.address().port}${basePath}`,
        requested,
        close: () => server.close(),
      });
    });
  });
}
