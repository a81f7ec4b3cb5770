// Lint rules for the page's modules and their tests.
import js from '@eslint/js';
import globals from 'globals';

export default [
  { ignores: ['build/**', 'node_modules/**'] },
  js.configs.recommended,
  {
    files: ['ui/**/*.js'],
    languageOptions: { ecmaVersion: 2023, sourceType: 'module', globals: { ...globals.browser } },
    rules: {
      'no-restricted-syntax': ['error',
        { selector: "MemberExpression[property.name='outerHTML']", message: 'build markup through the escaping templates' },
        { selector: "CallExpression[callee.name='eval']", message: 'no eval in the page' }],
      'no-restricted-properties': ['error', { object: 'document', property: 'write' }],
      'no-unused-vars': ['error', { argsIgnorePattern: '^_', varsIgnorePattern: '^_' }],
      eqeqeq: ['error', 'always'],
    },
  },
  {
    files: ['ui/**/*.js'],
    ignores: ['ui/core/api.js'],
    rules: { 'no-restricted-globals': ['error', { name: 'fetch', message: 'only core/api.js talks to the network' }] },
  },
  {
    files: ['tests/**/*.js', 'bench/**/*.mjs', 'eslint.config.js'],
    languageOptions: { ecmaVersion: 2023, sourceType: 'module', globals: { ...globals.node, ...globals.browser } },
    rules: { 'no-unused-vars': ['error', { argsIgnorePattern: '^_', varsIgnorePattern: '^_' }] },
  },
];
