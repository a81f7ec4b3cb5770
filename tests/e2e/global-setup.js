// One product and one development cloud for the whole run.
import { startServers } from './support/servers.js';

export default async function globalSetup() {
  const { stop, dir } = await startServers();
  // The product's home folder: a test may put a stand-in tool where the product looks for it.
  process.env.BRIMVAULT_E2E_HOME = dir;
  return stop;
}
