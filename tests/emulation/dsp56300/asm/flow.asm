; Branches, subroutines, bit tests and hardware loops.
	org	p:$40
start	move	#$100,r1
	clr	a
	move	#>$10,x1
; counted loop of a two-word body
	do	#3,lp1
	add	x1,a
	nop
lp1
	move	a1,x:(r1)+
	movec	la,x:(r1)+
	movec	lc,x:(r1)+
	movec	sp,x:(r1)+
; nested loops, the inner one ending at the same address as the outer one
	clr	b
	move	#>1,x0
	do	#4,lp2
	do	#5,lp2
	add	x0,b
lp2
	move	b1,x:(r1)+
; rep repeats the next instruction
	clr	b
	rep	#7
	add	x0,b
	move	b1,x:(r1)+
; subroutine and return
	clr	a
	jsr	sub1
	move	a1,x:(r1)+
	movec	sp,x:(r1)+
; conditional jumps on flags
	move	#>5,a
	cmp	x0,a
	jgt	big
	move	#>$bad,y0
	jmp	after
big	move	#>$600d,y0
after	move	y0,x:(r1)+
; bit tests
	move	#>$000020,y1
	move	y1,x:$10
	bset	#0,x:$10
	bclr	#5,x:$10
	move	x:$10,y1
	move	y1,x:(r1)+
	btst	#0,x:$10
	movec	sr,x:(r1)+
	jclr	#3,x:$10,clr3
	move	#>$bad,y0
	jmp	after2
clr3	move	#>$c1c1,y0
after2	move	y0,x:(r1)+
; loop left early by enddo
	move	#0,r3
	do	#10,lp3
	move	(r3)+
	move	r3,b
	move	#>3,y1
	cmp	y1,b
	jne	cont
	enddo
	jmp	lp3
cont	nop
lp3
	move	r3,x:(r1)+
	movec	sp,x:(r1)+
done	jmp	done

sub1	move	#>$42,a
	rts
