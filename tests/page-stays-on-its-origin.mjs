// The page loads nothing from anywhere else, for the whole of a learner's visit and not only
// until the program's first exit: every request stays on the page's origin. Its own policy
// (the Content-Security-Policy in its meta tag) is enforced from its start: a script written into
// the page, in its text or later, or a load from another origin, is refused.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { ended, openPage, output, recordedTrace, siteUrl, variantNames } from './open-page.mjs';

test('every request of a whole visit stays on the page’s origin', async () => {
  const { context, page, requests, errors } = await openPage();
  await ended(page);
  await page.getByRole('button', { name: 'Last step' }).click();
  const steps = recordedTrace().stops.length;
  await page
    .locator('#step-count')
    .filter({ hasText: `Step ${steps} of ${steps}` })
    .waitFor();
  for (const name of variantNames()) {
    await page.locator('#variant').selectOption(name);
    await page.locator('#program-name').filter({ hasText: name }).waitFor();
    await page.getByRole('button', { name: 'Run it', exact: true }).click();
    await ended(page);
    await page.getByRole('button', { name: 'Next step' }).click();
    await page.locator('#step-count').filter({ hasText: 'Step 1 of' }).waitFor();
  }
  const origin = new URL(siteUrl()).origin;
  for (const name of variantNames()) {
    for (const file of [`programs/${name}.wasm`, `variants/${name}.json`, `traces/${name}.json`]) {
      assert.ok(requests.includes(new URL(file, siteUrl()).href), `${file} was never fetched`);
    }
  }
  const elsewhere = requests.filter((url) => new URL(url).origin !== origin);
  assert.deepEqual(elsewhere, []);
  assert.deepEqual(errors, []);
  await context.close();
});

test('the page’s policy refuses a script written into it, and a load from elsewhere', async () => {
  const { context, page } = await openPage();
  await ended(page);
  const refused = await page.evaluate(async () => {
    const violations = [];
    document.addEventListener('securitypolicyviolation', (event) =>
      violations.push(event.effectiveDirective),
    );
    const script = document.createElement('script');
    script.textContent = 'window.inlineScriptRan = true;';
    document.head.append(script);
    // Another origin: the same server under another name.
    const elsewhere = location.href.replace('127.0.0.1', 'localhost');
    const fetched = await fetch(elsewhere).then(
      () => 'fetched',
      () => 'refused',
    );
    await new Promise((resolve) => {
      setTimeout(resolve, 100);
    });
    return { ran: window.inlineScriptRan === true, fetched, violations };
  });
  assert.deepEqual(refused, {
    ran: false,
    fetched: 'refused',
    violations: ['script-src-elem', 'connect-src'],
  });
  await context.close();
});

test('the page’s policy holds from its start: a script in its text of no known hash is refused', async () => {
  const planted = '<script>window.plantedScriptRan = true;</script>';
  const { context, page, errors } = await openPage({}, (page) =>
    page.route(siteUrl(), async (route) => {
      const response = await route.fetch();
      const body = (await response.text()).replace('<main>', `${planted}<main>`);
      await route.fulfill({ response, body });
    }),
  );
  await ended(page);
  assert.equal(await page.evaluate(() => window.plantedScriptRan), undefined);
  assert.ok(
    errors.some((error) => error.includes('Content Security Policy')),
    errors.join('\n'),
  );
  assert.match(await output(page), /^value of a: 10\n/);
  await context.close();
});
