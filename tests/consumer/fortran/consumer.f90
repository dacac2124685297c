! The installed Fortran module under the standard it asks for: one checked
! update of the test program's data, its status as a Fortran string, and
! the library's version beside the module's. Stops with 1 on any mismatch.
program consumer
  use, intrinsic :: iso_c_binding, only: c_double, c_int32_t
  use sherman_morrison, only: SM_update, SM_statusString, SM_versionString, SM_SUCCESS, &
      SM_BREAKDOWN, SM_INVALID_ARGUMENT, SM_VERSION_STRING, SM_VERSION_MAJOR, &
      SM_VERSION_MINOR, SM_VERSION_PATCH
  implicit none
  real(c_double) :: S_inv(4, 4), Updates(4, 2), expected(4, 4)
  integer(c_int32_t) :: status
  character(len=32) :: numbers
  character(len=:), allocatable :: text, version

  S_inv = reshape([1, 1, -1, -1,  -1, 0, 1, 0,  1, 2, -2, -1,  1, 1, -1, 0], [4, 4])
  expected = reshape([0, 1, 0, -1,  -1, 0, 1, 0,  -2, 2, 1, -1,  -1, 1, 1, 0], [4, 4])
  Updates = reshape([0, -2, 0, 0,  0, -1, 0, 0], [4, 2])
  status = SM_update(S_inv, 4, 4, 2, Updates, 4, [2, 4], 0d0)
  if (status /= SM_SUCCESS .or. maxval(abs(S_inv - expected)) > 0) stop 1
  call expect(SM_statusString(SM_BREAKDOWN), 'break-down')
  call expect(SM_statusString(SM_INVALID_ARGUMENT), 'invalid argument')
  call expect(SM_statusString(-1_c_int32_t), 'unknown status')
  text = SM_statusString(status)
  call expect(text, 'success')

  write (numbers, '(i0, ".", i0, ".", i0)') SM_VERSION_MAJOR, SM_VERSION_MINOR, SM_VERSION_PATCH
  call expect(trim(numbers), SM_VERSION_STRING)
  version = SM_versionString()
  call expect(version, SM_VERSION_STRING)
  print '(a, " ", a)', text, version
  ! A main program's variables live to its end: released here, so that a
  ! leak checker sees none.
  deallocate (text, version)

contains

  ! Stops with 1 unless the two strings are the same, length included.
  subroutine expect(got, wanted)
    character(len=*), intent(in) :: got, wanted
    if (len(got) /= len(wanted) .or. got /= wanted) then
      print '(4a)', 'got "', got, '", expected "', wanted // '"'
      stop 1
    end if
  end subroutine expect
end program consumer
