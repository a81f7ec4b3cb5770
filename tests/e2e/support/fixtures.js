// Test fixtures: page objects on a fresh page, with the cloud's faults and the local state reset.
import { test as base, expect } from '@playwright/test';
import { clearFaults, putLocalState } from './cloud.js';
import { HomePage } from '../pages/home_page.js';
import { LoginPage } from '../pages/login_page.js';
import { WorkstationPage } from '../pages/workstation_page.js';

export const test = base.extend({
  loginPage: async ({ page, request }, use) => {
    await clearFaults(request);
    await putLocalState(request, {});
    await use(new LoginPage(page));
    await clearFaults(request);
  },
  workstation: async ({ page }, use) => use(new WorkstationPage(page)),
  home: async ({ page }, use) => use(new HomePage(page)),
});

export { expect };
