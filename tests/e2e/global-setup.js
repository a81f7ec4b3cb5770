// One product and one development cloud for the whole run.
import { startServers } from './support/servers.js';

export default async function globalSetup() {
  const { stop } = await startServers();
  return stop;
}
