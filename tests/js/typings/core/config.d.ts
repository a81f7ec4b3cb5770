// Shape of ui/core/config.js, which CMake writes into the build folder from the build settings.
export declare const CONFIG: Readonly<{
  cloudBaseUrl: string;
  imageHostBaseUrl: string;
  defaultStaffPassword: string;
  quickLogin: Readonly<{
    admin: { userId: string; password: string } | null;
    company: { userId: string; password: string } | null;
  }>;
}>;
